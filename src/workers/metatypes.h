#pragma once
// Values that cross from worker threads to the interface thread.
#include "core/util/json.h"

#include <QMetaType>

Q_DECLARE_METATYPE(mireldev::Json)
