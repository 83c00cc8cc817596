#pragma once
// Variables the program sets in its own environment (GDK_GL for its drawing,
// JACK_NO_START_SERVER for its device probe) are meant for this process only.
// Setting them here remembers what the user had, so that programs the
// recorder launches get the user's environment, not the program's.
#include <string>
#include <vector>

// setenv(name, value, overwrite), remembering the user's own value (or its
// absence) the first time the program sets `name`. In main, before any
// thread starts: a thread reading the environment meanwhile could read
// freed memory.
void SetOwnEnvironmentVariable(const char* name, const char* value, bool overwrite);

// The environment for a launched program ("NAME=value" each): the current
// one with every variable set through SetOwnEnvironmentVariable back as the
// user had it.
std::vector<std::string> UserEnvironment();

// Each variable the program set that the user's environment has otherwise:
// {name, value, present in the user's environment}.
struct OwnVariable {
  std::string name;
  std::string userValue;
  bool userHad = false;
};
std::vector<OwnVariable> OwnEnvironmentVariables();

// The user's home folder: HOME, else the password database's entry; "/"
// when neither names an existing folder.
std::string UserHomeFolder();
