#pragma once
// Where the running program lives: the service's executable, or the Apache
// module's shared library when the code runs inside the web server. Working
// folders and configuration files sit beside it.
#include <string>

namespace orv {

// Folder of the running module, ending in '/'.
std::string AppFolder();

// Points AppFolder elsewhere (tests, the demo); an empty text restores the
// module's own folder.
void SetAppFolder(const std::string& folder);

}  // namespace orv
