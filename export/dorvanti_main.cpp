#include "common/tool_main.h"
#include "export/dorvanti.h"

int main() { return survey::tool_main("DORVANTI", survey::run_dorvanti); }
