/*
 * Implements the street-parameter record's copying and its lock-guarded panorama id, and the
 * equality test between two statuses. Every read or write of the panorama id goes through GetPID
 * or SetPID. Each of these holds the record's own mutex only while the string is copied, so
 * copying, assigning and comparing never hold two locks at once.
 */
#include "framework/map/status/MapStatus.h"

#include <cmath>

namespace _tavin_framework {

using _tavin_vi::CVString;

StreetParam::StreetParam() { mutex_.Create(); }

StreetParam::StreetParam(const StreetParam& other)
    : fParam(other.fParam), nStreetFlag(other.nStreetFlag), nParam(other.nParam), nWord1(other.nWord1),
      nWord2(other.nWord2), panoramaId_(other.GetPID()) {
    // The copy reads the source's id through GetPID under the source's lock, and then creates a
    // mutex of its own rather than sharing the source's.
    mutex_.Create();
}

StreetParam& StreetParam::operator=(const StreetParam& other) {
    if (this == &other) return *this;
    // One lock at a time: two records assigned to each other on two threads cannot deadlock.
    SetPID(other.GetPID());
    fParam = other.fParam;
    nStreetFlag = other.nStreetFlag;
    nParam = other.nParam;
    nWord1 = other.nWord1;
    nWord2 = other.nWord2;
    return *this;
}

CVString StreetParam::GetPID() const {
    mutex_.Lock();
    CVString copy(panoramaId_);
    mutex_.Unlock();
    return copy;
}

void StreetParam::SetPID(const CVString& id) {
    mutex_.Lock();
    panoramaId_ = id;
    mutex_.Unlock();
}

int CMapStatus::IsEqualMapBound(const CMapStatus& a, const CMapStatus& b) {
    constexpr double kSame = 1e-7;
    if (std::fabs(a.ptCenter.x - b.ptCenter.x) > kSame || std::fabs(a.ptCenter.y - b.ptCenter.y) > kSame) return 0;
    if (a.fLevel != b.fLevel || a.fOverlooking != b.fOverlooking || a.fRotation != b.fRotation) return 0;
    if (a.winRound != b.winRound || a.nStatusWord != b.nStatusWord || !(a.mapRound == b.mapRound)) return 0;
    if (std::fabs(a.centerXoffset - b.centerXoffset) > kSame || std::fabs(a.centerYoffset - b.centerYoffset) > kSame)
        return 0;
    const StreetParam& sa = a.streetParam;
    const StreetParam& sb = b.streetParam;
    if (sa.fParam != sb.fParam || sa.nStreetFlag != sb.nStreetFlag || sa.nParam != sb.nParam) return 0;
    // The ids are compared last, each copied under its own record's lock in turn; nWord1 and
    // nWord2 are not compared.
    return sa.GetPID() == sb.GetPID() ? 1 : 0;
}

}  // namespace _tavin_framework
