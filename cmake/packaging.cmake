# What an installation holds, and the installers: a .deb on Linux, an NSIS
# installer on Windows. `cpack` in a build tree makes the one for its system.
include(GNUInstallDirs)

if(WIN32)
  # The program and every DLL it loads from the vcpkg tree, beside it.
  install(TARGETS mireldev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} RUNTIME_DEPENDENCY_SET mireldev_runtime)
  install(RUNTIME_DEPENDENCY_SET mireldev_runtime
    DESTINATION ${CMAKE_INSTALL_BINDIR}
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES "[Ss]ystem32/"
    DIRECTORIES "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
  # Qt looks for its plug-ins in folders beside the program.
  if(TARGET Qt6::QWindowsIntegrationPlugin)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/platforms)
  endif()
  if(TARGET Qt6::QWindowsVistaStylePlugin)
    install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR}/styles)
  endif()
else()
  install(TARGETS mireldev RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/mireldev.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The menu icon is the logo the program carries, decoded once at configure time.
  find_program(BASE64_PROGRAM base64)
  if(BASE64_PROGRAM)
    file(READ src/ui/resources/logo.cpp logo_source)
    string(REGEX MATCH "ICON_PNG_B64 =[^;]*;" logo_source "${logo_source}")
    string(REGEX MATCHALL "\"[A-Za-z0-9+/=]+\"" logo_lines "${logo_source}")
    string(REPLACE "\"" "" logo_b64 "${logo_lines}")
    string(REPLACE ";" "" logo_b64 "${logo_b64}")
    file(WRITE ${CMAKE_BINARY_DIR}/packaging/mireldev.png.b64 "${logo_b64}")
    execute_process(COMMAND ${BASE64_PROGRAM} -d ${CMAKE_BINARY_DIR}/packaging/mireldev.png.b64
                    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/mireldev.png RESULT_VARIABLE logo_rc)
    if(logo_rc EQUAL 0)
      install(FILES ${CMAKE_BINARY_DIR}/packaging/mireldev.png
              DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/96x96/apps)
    endif()
  endif()
endif()

set(CPACK_PACKAGE_NAME mireldev)
set(CPACK_PACKAGE_VENDOR "Corvell")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Find, prioritize, write and track grant applications")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY "MirelDev")
set(CPACK_PACKAGE_EXECUTABLES mireldev MirelDev)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_PACKAGE_NAME "MirelDev")
  set(CPACK_NSIS_DISPLAY_NAME "MirelDev ${PROJECT_VERSION}")
  set(CPACK_NSIS_INSTALLED_ICON_NAME "bin\\\\mireldev.exe")
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN "mireldev.exe")
  # The running program holds the mutex "MirelDev-Running"; the installer
  # asks the user to close it before it replaces the program.
  set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS [=[
    mireldev_check_running:
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "MirelDev-Running") p .R0'
      IntPtrCmp $R0 0 mireldev_not_running
      System::Call 'kernel32::CloseHandle(p $R0)'
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "MirelDev is running. Close it, then press Retry." IDRETRY mireldev_check_running
      Abort
    mireldev_not_running:
  ]=])
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvell development team")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Libraries the program links come from dpkg-shlibdeps; these are loaded
  # at run time: the window system plug-ins, the keyring client, and
  # the libraries opened on first use (libcurl, poppler-cpp, libzip,
  # libxlsxwriter).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
  # Opened on first use, so not among the libraries dpkg-shlibdeps reads.
  foreach(package IN LISTS MIRELDEV_ON_DEMAND_PACKAGES)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${package}")
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring, fonts-noto-color-emoji")
endif()

include(CPack)
