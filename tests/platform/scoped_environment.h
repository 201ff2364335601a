/*
 * Saves the variable's value, if it has one, before applying the new value through setenv or
 * unsetenv; the destructor applies the saved value the same way, so a variable that was unset is
 * unset again.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

#include <stdlib.h>

namespace sundrel::testing {

// Sets or unsets one environment variable for the lifetime of the object.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value)
        : name_(std::move(name)) {
        if (const char* old = getenv(name_.c_str())) {
            old_ = old;
        }
        apply(value);
    }
    ~ScopedEnvironment() { apply(old_); }
    // Copying is deleted so only one object restores the saved value.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace sundrel::testing
