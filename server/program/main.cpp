// OrvAdmServerService: the application server as a Linux daemon (see
// service_program.h for its switches and signals).
#include <string>
#include <vector>

#include "service_program.h"

int main(int argc, char** argv) { return orv::RunServiceProgram(std::vector<std::string>(argv, argv + argc)); }
