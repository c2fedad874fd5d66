#pragma once
#include <string>

// Reads a whole file into `bytes`. On failure gives false and a reason a person can read
// ("No such file or directory", "Is a directory", ...).
bool read_whole_file(const std::string& path, std::string& bytes, std::string& reason);
bool file_exists(const std::string& path);
