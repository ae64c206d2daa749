#include "app/match.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

WordToFind PrepareWord(std::string_view word) {
    WordToFind prepared;
    prepared.bytes = word;
    const std::size_t headLength = std::min(word.size(), sizeof prepared.head);
    std::memcpy(&prepared.head, word.data(), headLength);
    std::memset(&prepared.headMask, 0xFF, headLength);
    return prepared;
}

bool ContainsWord(std::string_view line, const WordToFind& word) {
    const std::string_view bytes = word.bytes;
    if (bytes.size() > line.size()) return false;
    if (bytes.empty()) return true;  // as find has it; the command line never gives one
    const char* const lineEnd = line.data() + line.size();
    const char* const lastStart = lineEnd - bytes.size();
    const char* start = line.data();
    while (true) {
        // Only starts that leave room for the whole word are searched.
        const auto found = static_cast<const char*>(
            std::memchr(start, bytes.front(), static_cast<std::size_t>(lastStart - start) + 1));
        if (found == nullptr) return false;
        if (lineEnd - found >= static_cast<std::ptrdiff_t>(sizeof word.head)) {
            // One load takes up to eight of the word's bytes at once.
            std::uint64_t head;
            std::memcpy(&head, found, sizeof head);
            if (((head ^ word.head) & word.headMask) == 0 &&
                (bytes.size() <= sizeof head || std::memcmp(found + sizeof head, bytes.data() + sizeof head,
                                                            bytes.size() - sizeof head) == 0)) {
                return true;
            }
        } else if (std::memcmp(found, bytes.data(), bytes.size()) == 0) {
            return true;
        }
        if (found == lastStart) return false;
        start = found + 1;
    }
}
