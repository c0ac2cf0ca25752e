/*
 * Turns the secret map into text and back. Encode writes each service and account key with its
 * secret as three percent-escaped fields, separated by tabs, one line per entry. Decode splits the
 * lines back into the map and refuses the whole text if any line is malformed.
 */
#include "SecretFileFormat.h"

#include <foundation/PercentEscapes.h>

namespace store::secret_file {

std::string encode(const Entries& entries) {
    using foundation::EscapeSetKind;
    std::string text;
    // A std::map iterates in key order, so lines come out sorted by service and then account, and
    // the same entries always give the same text.
    for (const auto& [key, secret] : entries) {
        // Escaping takes tabs and line breaks out of the fields, so a line splits cleanly.
        text += foundation::addPercentEscapes(key.first, EscapeSetKind::UrlIllegal) + '\t';
        text += foundation::addPercentEscapes(key.second, EscapeSetKind::UrlIllegal) + '\t';
        text += foundation::addPercentEscapes(secret, EscapeSetKind::UrlIllegal) + '\n';
    }
    return text;
}

std::optional<Entries> decode(std::string_view text) {
    Entries entries;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;   // every line ends with a break
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);

        std::optional<std::string> fields[3];
        for (int i = 0; i < 3; ++i) {
            // The first two fields end at a tab, but the third runs to the end of the line, so a
            // third tab stays in that field and the character check refuses it.
            const size_t tab = i < 2 ? line.find('\t') : line.size();
            if (tab == std::string_view::npos) return std::nullopt;
            const std::string_view field = line.substr(0, tab);
            for (char c : field)
                if (!foundation::isUrlLegalCharacter(c) && c != '%') return std::nullopt;
            fields[i] = foundation::removePercentEscapes(field);
            if (!fields[i]) return std::nullopt;
            line.remove_prefix(i < 2 ? tab + 1 : tab);
        }
        // If a key appears twice, the secret from its later line wins.
        entries[{std::move(*fields[0]), std::move(*fields[1])}] = std::move(*fields[2]);
    }
    return entries;
}

}  // namespace store::secret_file
