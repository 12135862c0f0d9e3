// pagora-dewarp IN.png OUT.png A B
//
// Flattens a photographed curved page. A and B are two whole numbers the
// reading machine passes (always 0 0); they are checked to be numbers and are
// otherwise ignored. Exit status: 0 OUT written; 1 no trustworthy page model or
// flattening would not straighten the lines (OUT not written); 2 wrong use,
// unreadable IN or OUT not writable. Every refusal prints one line on stderr.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dewarp/PageFile.h"

namespace {

bool isWholeNumber(const char* s) {
    if (!*s) return false;
    char* end = nullptr;
    errno = 0;
    std::strtol(s, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !*argv[1] || !*argv[2] || !isWholeNumber(argv[3]) || !isWholeNumber(argv[4])) {
        std::fprintf(stderr, "usage: pagora-dewarp IN.png OUT.png A B (A and B whole numbers, ignored)\n");
        return pagora::dewarp::kWrongUse;
    }
    const auto r = pagora::dewarp::flattenFile(argv[1], argv[2]);
    if (r.code != pagora::dewarp::kWritten) std::fprintf(stderr, "pagora-dewarp: %s\n", r.message.c_str());
    return r.code;
}
