#include "common/tool_main.h"
#include "convert/pirloth.h"

int main() { return survey::tool_main("PIRLOTH", survey::run_pirloth); }
