// Counts the GL ES work a program asks for: draw calls, the vertices they draw, texture
// uploads and texture binds. Linked into a test or bench program, it stands in front of
// the GL library for those calls (the engine keeps calling GL directly) and passes each
// one on unchanged.
#pragma once

#include <cstdint>

namespace glcount {

struct GLCallCounts {
    uint64_t drawCalls = 0;       // glDrawArrays and glDrawElements
    uint64_t vertices = 0;        // their vertex or index counts
    uint64_t textureUploads = 0;  // glTexImage2D of a level 0 (its other levels go with it), glTexSubImage2D
    uint64_t textureBinds = 0;    // glBindTexture

    friend bool operator==(const GLCallCounts&, const GLCallCounts&) = default;
};

// The counts since the last Reset (from the program's start before the first). Any thread.
GLCallCounts Read();
void Reset();

}  // namespace glcount
