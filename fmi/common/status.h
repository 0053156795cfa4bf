// What every FMU call gives back, and where an instance's messages go.
#pragma once

#include <functional>
#include <string>

namespace trelvo1::fmu {

// Outcome of a call, in the order of severity of both FMI versions' status enums.
enum class Status { OK = 0, Warning = 1, Discard = 2, Error = 3, Fatal = 4 };

// Where messages go: the status they accompany, a log category and the text.
using LogSink = std::function<void(Status, const char* category, const std::string& text)>;

}  // namespace trelvo1::fmu
