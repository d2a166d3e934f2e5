#include "survey/import/field_text.h"
#include "survey/import/importer.h"

namespace survey::companion {

void read_sdr33(FieldText& text, FieldSink&) { text.fault("this format's reader is still being built"); }

}  // namespace survey::companion
