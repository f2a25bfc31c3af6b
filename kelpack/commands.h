// kelpack's commands. Arguments are UTF-8; the results go to out, problems to err; each returns the
// process exit code: 0 on success, 1 on failure, 2 on a command line that cannot be understood.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "kelpack/progress.h"

using Arguments = std::vector<std::string>;

// `terminal` says whether err is a terminal, where pack and extract show their progress line.
int RunKelpack(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal = {});

int PackCommand(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal);
int ListCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);
int VerifyCommand(const Arguments& arguments, std::ostream& out, std::ostream& err);
int ExtractCommand(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal);

// A path from a UTF-8 argument.
std::filesystem::path PathFromArgument(const std::string& argument);
