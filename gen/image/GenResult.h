// The result of an operation of the image, listing and compile layers: a code, the message text
// and, for a compiler's error, its error number.
#pragma once

#include <string>
#include <utility>

enum class GenCode {
    Ok = 0,
    DataError,      // the database, file or text cannot be made into (or read as) what was asked; the user can act
    InternalError,  // a broken invariant of the program: the caller shows it as a program error
};

struct [[nodiscard]] GenResult {
    GenCode code = GenCode::Ok;
    std::string text;
    int number = 0;  // a compiler's error number (0: none); `text` is then its detail line

    bool ok() const { return code == GenCode::Ok; }
    explicit operator bool() const { return ok(); }

    static GenResult Ok() { return {}; }
    static GenResult Data(std::string message) { return {GenCode::DataError, std::move(message), 0}; }
    static GenResult Internal(std::string message) { return {GenCode::InternalError, std::move(message), 0}; }
    // A compiler's error: its number and the detail line (empty: none).
    static GenResult Compile(int errorNumber, std::string detail = {}) {
        return {GenCode::DataError, std::move(detail), errorNumber};
    }
};
