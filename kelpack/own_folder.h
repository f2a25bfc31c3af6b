// Where kelpack itself is: the launcher stubs ship beside it.
#pragma once

#include <filesystem>

std::filesystem::path OwnFolder();
