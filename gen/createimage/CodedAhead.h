// A section's records coded on a worker thread ahead of their step, from the step on which their
// inputs no longer change, and taken by the step. The coding stops at the first record that
// fails; the step answers that failure after adding the records before it, as when it coded
// them itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "gen/createimage/AheadOfStep.h"
#include "gen/image/GenResult.h"
#include "gen/image/SectionRecordWriter.h"

class CodedAhead {
public:
    // What the coding made: the records coded, and the failure of the one after them when
    // fewer than asked for were coded.
    struct Result {
        CodedRecords records;
        GenResult failure;
    };

    // Begins coding records [0, n) of `recordSize` bytes: code(i, out, ident, keys, error) codes
    // record i into `out` (zeroed), false with *error set when it fails. `code` runs on a worker
    // thread (or here when none takes it): what it reads must not change until Take. A `code`
    // that owns what it reads gives it back as the coding ends: the work, with its copy of
    // `code`, goes once it has run.
    template <class Code>
    void Start(size_t n, uint32_t recordSize, Code code) {
        work_.Start([n, recordSize, code = std::move(code)](Result& result) mutable {
            const Code coding = std::move(code);
            CodedRecords& out = result.records;
            out.bytes.resize(n * recordSize);
            out.idents.resize(n);
            out.keys.resize(n);
            size_t i = 0;
            while (i < n && coding(i, out.bytes.data() + i * recordSize, &out.idents[i], &out.keys[i], &result.failure)) ++i;
            out.idents.resize(i);
            out.keys.resize(i);
        });
    }
    bool Started() const { return work_.Started(); }
    // Waits for the coding begun and gives what it made; what it threw is thrown here.
    Result Take() { return work_.Take(); }

private:
    AheadOfStep<Result> work_;
};
