#include "common/tool_main.h"
#include "reduce/quenzia.h"

int main() { return survey::tool_main("QUENZIA", survey::run_quenzia); }
