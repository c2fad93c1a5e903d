/*
 * Turns the base64 text compiled into the program into a picture that Qt widgets can show. The
 * text is decoded to bytes, the bytes are read as an image on first use, and that one image is
 * kept until the program ends. The pixmap is made from the kept image and the icon from the
 * pixmap, so a failed decode passes down the chain as a null image, a null pixmap and an empty
 * icon. Pixmaps need a running QGuiApplication, so the two public functions are to be called after
 * it has been created.
 */
#include "ui/resources/logo.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace mireldev::ui {

// The adjacent literals join into one string with no separators, so a piece can be split or
// re-wrapped freely as long as the order of the characters stays the same.
const char* const ICON_PNG_B64 =
    "iVBORw0KGgoAAAANSUhEUgAAAGAAAABgCAYAAADimHc4AAAABGdBTUEAALGPC/xhBQAAACBjSFJNAAB6JgAAgIQAAPoAAACA6AAA"
    "dTAAAOpgAAA6mAAAF3CculE8AAAABmJLR0QA/wD/AP+gvaeTAAAAB3RJTUUH6gwPBDEgHKLgtQAABvdJREFUeNrtnFtsFFUcxr/t"
    "bu+23YtIMa0aCEUEmipBYoA01IqAEqPcEQgvJIYXE16I7yakL02IUXkuFi0iF4HIQ4NKC4Ik2jQosFqgtFxsu922e53LzvGh2822"
    "3Zmd2d3Zc3Z7fm/d8z8z53zfnPM/M2c6AIczl7Gke4DeugYbgIUAVgNYB2AVgEUAKmh3LsP4APQBuAWgC8BNAPfr3T1yOgdN2YDe"
    "uoY6AIcAfEpbGcocA/BVvbvHnUplwwb01jUsA3AcwFraPWeMbgCf1Lt7/jJSSbcBvXUNpQCOgl/xyTgG4LN6d09IT7AuA6LTzT3a"
    "PcsxluiZlgqSBfTWNawBFz8V7kW100RzBEQP0E27JznO2np3zzW1QlUD+LSTUVSno4QGRBNukHar84yyRIlZLQccpd3aPCShprNG"
    "QHSdf5t2a/OU5TPvExKNgOO0W5nHzNJ22gjgiTcrTEvIM0fAIdqtmwNM0zg2AqJPNSXarZsjFE49RY0fAQtpt2oOEdPaFvfjatqt"
    "YgWbvQqO5iY4NjajuLYGwsAgvJc74e28AnlsPBOnWA3ADUwfAetod5wF7E2NWNrRhuqDB1BcWwMAKK6tQfXBA1ja0QZ7U2MmThPT"
    "Ot6AVbQ7Txt7UyNqjxzWjKk9cjgTJsS0jjdgEW0BaGKzVyUVf4raI4dhs1elc7qY1vEG5NseriEczU2mxs8gpnXS/YC5gmNjs6nx"
    "anADokwlXLPi1eAGRBEGBk2NV8OW/iH0UdawAos62gzVefJ5CzwnvkvrvC9/2YrK5vXJA8cnAO+Y7uN6L3dmRBemR4Br7y7Akvq7"
    "Y4UvLkDFep1LxufKDR3b23klI31k2oDiV15GxZq3Uq7v+ngHLFadXbRagXkuXaEDLa2ZuiNm2wAAcO3dmVrHSorh3P6hsUrl5SBV"
    "lZohAy2tGLvya8b6l7UckCoVjWtRVFsD0WDSs2/ZDGuV8ZslUlKMuxv3m/0sKAbzBqCgAK49O/C0pdVQNde+3SmfUh4bx/Dpsxg+"
    "fdb87pl+hgzg2PYBCkpLdMeXv7kSJUsW0262LnLCAGtlJexbNuuOd+1N/erPNjlhABBdkuqgcEG1vnU/I+SMASVLFqN81RtJ41x7"
    "DCw9GYC5lmqtdpIlVktxERwaS0+jK6lswJwBnpOnVMsqm9ejsHq+arn9/U2wOeyJCwnRPDYtmDNg7PwlRCYmEpZZrFY4d21TrauV"
    "J/zXbkB40E+7e7NgzgAlFIb39HnVcueOj2ApKpr1e/nK11H62quq9UZOfEu7awlhzgAA8LR3AIqSsMzmcqJq0zuzfnftU7/6xUeD"
    "8F1VfUU/a4iKghFJxN8BX+w3Jg0QBx9j4pcu1fLnZyTjwvkvoHLD26rxWoaa3pc40f8NBTAkCtPKmTQAADzfqO8DlK5YhrL65bG/"
    "nbu3w2K1JoxVQiF4z6hPaWYgKAqGRUFV9HiYNcB//SaE+w9Vy6emHEtREZw7t6rGjZ27hMiED2YjKAqGoqL3hQIYlkRd9Zg1AIRo"
    "joKqTRtgczlhf+9d2JwO1ThPe3o7alrMFH1Ep+jxsGsAAO/ZC1D8gYRllsJCOHdu1bw589/4HeF/+jLWHgIgrCj4L03R42H6cbQS"
    "DMJ75ke49icWed7BAygoK1Otn+5+MjApuqAoGJMljKYpdiKYHgFANBkTkrjxGuJLT57C93NqO1eTV3oEz8Qw7gR8uB8KmCI+kAMG"
    "CP2P4Ov+zXA9T/spkIjxpSchiIoexKhk/r9LMG8AAHgM3sUqYQGj36e2m0VSqpU6OWGA7+o1iP0DuuPHL/6EyHhm927NIicMACGT"
    "d7M6mfnchwAIRiLwmDSPp0NuGABg9IdzUILJ/3k/cOsPhO+6Y6IPCiHcCfjwMBxEMBKh3Y1Z5IwBij8A77mLSeOetLVPE31CTuuL"
    "YqaTMwYA2s+HACD49Bn+vHCRedHjySkDhL4H8F+/qVre19YOIrM3zWjB9J1wPAohCCoR3P7ia7wUSpALCEHfSf2JmhWYNkAhBAEl"
    "glFJRGAqgXZ1o78rf74hxZwBCgh8ERkeSWRy1ZJpmDPAHfRDDuv64GBekFNJOB/hBlDGdANkQjAuSxgMh2n3lUlMyQEyIfBHZIxI"
    "IsTo2wguQuetBNaJ/15QWk9ip0QfFkVIXOyk7HrcZwHSHAEymVwyDosCZJLtJ+n5gWEDJELgl2UMSQIiXPS00WWARBT4ZBnDkshF"
    "zzCqBkhEwYQ8OacrWd+omztMM0CMXulDosAlzxIxA+Lf2OVkD34nTBluAGW4AZThBlCGG0AZbgBluAGU4QZQhhtAGW4AZbgBlOEG"
    "UIYbQBluAGW4AZThBlCGG0AZbgBluAGU4QZQhhtAGW4AZbgBHA6HIv8DwLSSkCNYuYkAAAAldEVYdGRhdGU6Y3JlYXRlADIwMjYt"
    "MTItMTVUMDQ6NDk6MzIrMDA6MDAHJDOEAAAAJXRFWHRkYXRlOm1vZGlmeQAyMDI2LTEyLTE1VDA0OjQ5OjMyKzAwOjAwdnmLOAAA"
    "AABJRU5ErkJggg==";

namespace {

// Decoded once: the window icon and the banner both show it.
const QImage& logo_image() {
    // A function-local static runs its initialiser on the first call only, even when threads race
    // for it. A failed decode is kept too: later calls get the same null image without a new
    // attempt.
    static const QImage image = [] {
        QByteArray bytes = QByteArray::fromBase64(QByteArray(ICON_PNG_B64));
        // The buffer reads straight from `bytes` without copying, so `bytes` has to be declared
        // first and outlive both the buffer and the reader. The reader opens the buffer itself.
        QBuffer buffer(&bytes);
        // Qt's own PNG reader, without first asking every installed image
        // plug-in whether it reads PNG (each is loaded to be asked).
        QImageReader reader(&buffer, "png");
        // With detection off, the format named in the constructor is the sole one tried. Data of
        // another image type would give a null image until that name is changed too.
        reader.setAutoDetectImageFormat(false);
        return reader.read();
    }();
    return image;
}

}  // namespace

// Each call converts the kept image into a new pixmap, so a caller may scale or paint on its
// result without altering the shared image.
QPixmap logo_pixmap() {
    const QImage& image = logo_image();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon logo_icon() {
    const QPixmap pm = logo_pixmap();
    return pm.isNull() ? QIcon() : QIcon(pm);
}

}  // namespace mireldev::ui
