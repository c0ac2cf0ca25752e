// What every writer of the program must do on a full disk, checked the same way for each: it
// fails with an error, keeps what it had stored whole, loses nothing it said it stored, and
// stores what it was given once there is room again. A module's test wraps each of its writers
// in a FullDiskWriter and checks the rounds on a SmallDisk; the faults come back as text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testkit/SmallDisk.h"

namespace testkit {

// One writer as its owner drives it, in a folder on the small disk.
class FullDiskWriter {
public:
    virtual ~FullDiskWriter() = default;
    // Writes round's content: whether the writer said it is stored.
    virtual bool write(int round) = 0;
    // What its owner does once the disk has room again, without a restart (commit again,
    // resume, write again): true once stored.
    virtual bool retry(int round) = 0;
    // The round whose content it holds whole, read anew as after a restart; kNothing when it
    // holds none, kTorn when it holds something that is no round whole.
    virtual int stored() = 0;
    // A cache may drop an entry it could not replace (never tear it).
    virtual bool mayForget() const { return false; }

    static constexpr int kNothing = -1;
    static constexpr int kTorn = -2;

    // For stored(): the round whose content `held` is, contentOf(round) being what round wrote
    // (fullDiskFaults writes fewer than ten); kNothing for none, kTorn for what is no round's.
    template <class ContentOf>
    static int roundHolding(const std::optional<std::string>& held, ContentOf contentOf) {
        if (!held) return kNothing;
        for (int round = 0; round < 10; ++round)
            if (*held == contentOf(round)) return round;
        return kTorn;
    }
};

// The rooms (bytes left when the writes come) every writer is tried at: a little, less, none.
inline std::vector<size_t> fullDiskRooms() { return {16 << 10, 8 << 10, 0}; }

// Round 0 is written on a disk with room; then, for each of the rooms, one round written on the
// full disk and checked after a restart there, and one written on the full disk, retried once the
// room is back and checked after a restart. The faults found, empty when there are none.
inline std::vector<std::string> fullDiskFaults(SmallDisk& disk, FullDiskWriter& writer,
                                               const std::vector<size_t>& rooms = fullDiskRooms()) {
    std::vector<std::string> faults;
    if (!writer.write(0) || writer.stored() != 0) return {"the first write, on a disk with room, is not stored"};
    int round = 0;
    for (size_t room : rooms) {
        const std::string where = std::to_string(room >> 10) + " KB left: ";
        if (!disk.fill(room)) return {where + "cannot fill the disk"};
        ++round;
        const bool said = writer.write(round);
        const int stored = writer.stored();
        if (said && stored != round) faults.push_back(where + "said it stored what it lost");
        const bool forgot = stored == FullDiskWriter::kNothing && writer.mayForget();
        if (!said && stored != round && stored != round - 1 && !forgot)
            faults.push_back(where + "holds " + std::to_string(stored) + " after the restart, not one round whole");

        ++round;
        if (!disk.fill(room)) return {where + "cannot fill the disk"};
        writer.write(round);
        disk.release();
        if (!writer.retry(round)) faults.push_back(where + "fails again once there is room");
        if (writer.stored() != round) faults.push_back(where + "what it was given before there was room is not stored");
    }
    return faults;
}

}  // namespace testkit
