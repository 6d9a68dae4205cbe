#pragma once
// What a transfer does with a file that already stands at its destination: the saved or chosen
// mode, and the "larger" and "newer" modes decided by sizes and dates. The question itself is the
// caller's (a dialog in the application, a table in the tests).
#include "Transfers/TransPacket.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct ExistsRule {
    using Mode = TransPacket::Mode;
    using Date = TransPacket::Date;

    struct Question {
        // The existing file: its local path for a download, its remote path for an upload.
        std::string path{};
        Mode mode = Mode::overwrite;
        bool resumeEnabled = false;
    };
    struct Answer {
        Mode mode = Mode::overwrite;
        // Every further existing file of the request takes this mode without a question.
        bool forAll = false;
        // The destination, possibly edited.
        std::string path{};
    };
    // None: the user cancelled the whole request.
    using Ask = std::function<std::optional<Answer>(const Question&)>;

    struct Outcome {
        std::vector<TransPacket> packets{};
        // Last path components of the files left alone, for the task log.
        std::vector<std::string> skipped{};
        bool cancelled = false;
    };

    // One request's run of the rules: asks about each existing file until an answer is given for
    // all files, and files every packet into the outcome.
    class Run {
    public:
        Run(Mode saved, bool timeSeconds, Ask ask)
            : saved_(saved), granularity_(granularity(timeSeconds)), ask_(std::move(ask)) {}
        // The packet's destination exists with the given size and date. False: the user cancelled.
        bool decide(TransPacket packet, std::int64_t existingSize, std::optional<Date> existingDate,
                    Outcome& outcome);

    private:
        // The last answer becomes the saved mode, as the application stores it in the options.
        Mode saved_;
        int granularity_;
        Ask ask_;
        bool asking_ = true;
    };

    // `larger` and `newer` become overwrite or ignore; other modes stand. Dates compare in whole
    // steps of `granularity` seconds; a missing date is the distant past.
    static Mode resolve(Mode mode, std::int64_t existingSize, std::int64_t sourceSize,
                        std::optional<Date> sourceDate, std::optional<Date> existingDate, int granularity);
    // One second when times are shown to the second, else one minute.
    static int granularity(bool timeSeconds) { return timeSeconds ? 1 : 60; }
};

} // namespace qarvo
