// The verdict on parameter texts as check prints it: the table of the tokens, the contributions,
// the initial zones and the warnings, for a person or as JSON. The explorer page's module writes
// the same JSON with these functions.
#pragma once

#include <ostream>
#include <string>

#include "check/text_checks.h"

namespace trelvo::sim {

// One text's table, contributions, initial zones and warnings.
void printCheck(const CheckedText& checked, std::ostream& out);
// The texts as JSON, with the line end: one object for a text of the command line, or
// {"scenario", "elements": [...], "warningCount"} for a scenario's texts.
void printCheckJson(const TextChecks& checks, bool fromScenario, const std::string& scenarioFile,
                    std::ostream& out);

// The JSON of a scenario's texts written element by element as printCheckJson writes it whole,
// so that a large network needs the memory of one element's object at a time.
class CheckJsonWriter {
 public:
  CheckJsonWriter(std::ostream& out, const std::string& scenarioFile);
  void add(const CheckedText& checked);
  // The end of the list and the count, with the line end.
  void finish(std::size_t warningCount);

 private:
  std::ostream& out_;
  std::size_t written_ = 0;
};

}  // namespace trelvo::sim
