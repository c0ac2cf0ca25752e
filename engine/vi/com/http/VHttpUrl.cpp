#include "vi/com/http/VHttpUrl.h"

#include "vi/vos/VTempl.h"

namespace _tavin_vi {
namespace {

bool IsLetter(unsigned short c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the "scheme:" that text begins with, 0 when it begins with none.
int SchemeLength(const CVString& text) {
    if (text.IsEmpty() || !IsLetter(text[0])) return 0;
    for (int i = 1; i < text.GetLength(); ++i) {
        const unsigned short c = text[i];
        if (c == ':') return i + 1;
        if (!IsLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return 0;
    }
    // No ':' before the end means no scheme.
    return 0;
}

// Index of the first of the units in text at or after start, else the length.
int FindAny(const CVString& text, const char* units, int start) {
    for (int i = start; i < text.GetLength(); ++i)
        for (const char* u = units; *u; ++u)
            if (text[i] == (unsigned short)(*u)) return i;
    return text.GetLength();
}

// The path without "." and ".." segments; path begins with '/'.
CVString RemoveDotSegments(const CVString& path) {
    CVArray<CVString> kept;
    bool endsInFolder = false;
    // Starting at 1 skips the leading '/'.
    int start = 1;
    for (;;) {
        int end = path.Find(u'/', start);
        const bool last = end < 0;
        if (last) end = path.GetLength();
        const CVString segment = path.Mid(start, end - start);
        if (segment.Compare("..") == 0) {
            if (kept.GetSize()) kept.RemoveAt(kept.GetSize() - 1);
            // A final "." or ".." leaves a trailing slash: "/a/b/.." keeps only "a" and gives
            // "/a/".
            endsInFolder = last;
        } else if (segment.Compare(".") == 0) {
            endsInFolder = last;
        } else {
            kept.Add(segment);
        }
        if (last) break;
        start = end + 1;
    }
    CVString result;
    for (int i = 0; i < kept.GetSize(); ++i) result += CVString("/") + kept[i];
    // Every segment gone gives "/".
    if (endsInFolder || result.IsEmpty()) result += u'/';
    return result;
}

}  // namespace

CVString V_HttpResolveUrl(const CVString& base, const CVString& reference) {
    CVString ref = reference;
    const int fragment = ref.Find(u'#');
    if (fragment >= 0) ref = ref.Left(fragment);

    const int refScheme = SchemeLength(ref);
    if (refScheme) {
        // scheme "//" authority, then a path that loses its dot segments
        const int authority = ref.Find("//", refScheme) == refScheme ? refScheme + 2 : refScheme;
        const int pathAt = FindAny(ref, "/?", authority);
        const int queryAt = FindAny(ref, "?", pathAt);
        const CVString path = ref.Mid(pathAt, queryAt - pathAt);
        return ref.Left(pathAt) + (path.IsEmpty() ? path : RemoveDotSegments(path)) + ref.Mid(queryAt, ref.GetLength());
    }

    CVString absolute = base;
    const int hashAt = absolute.Find(u'#');
    if (hashAt >= 0) absolute = absolute.Left(hashAt);
    int scheme = SchemeLength(absolute);
    if (!scheme) {
        absolute = CVString("http://") + absolute;
        // 5 is the length of "http:".
        scheme = 5;
    }
    // A network-path reference stands alone but for the scheme, dot segments and all.
    if (ref.Find("//") == 0) return V_HttpResolveUrl(CVString(), absolute.Left(scheme) + ref);

    const int authority = absolute.Find("//", scheme) == scheme ? scheme + 2 : scheme;
    const int pathAt = FindAny(absolute, "/?", authority);
    const int queryAt = FindAny(absolute, "?", pathAt);
    const CVString origin = absolute.Left(pathAt);
    CVString basePath = absolute.Mid(pathAt, queryAt - pathAt);
    // A base without a path resolves as if its path were "/".
    if (basePath.IsEmpty()) basePath = "/";

    const int refQueryAt = FindAny(ref, "?", 0);
    const CVString refPath = ref.Left(refQueryAt);
    const CVString refQuery = ref.Mid(refQueryAt, ref.GetLength());
    if (refPath.IsEmpty())
        return origin + basePath + (refQuery.IsEmpty() ? absolute.Mid(queryAt, absolute.GetLength()) : refQuery);
    if (refPath[0] == '/') return origin + RemoveDotSegments(refPath) + refQuery;
    // The folder runs through the base path's last '/': "/a/b.html" with "c/../d" gives
    // "/a/c/../d", then "/a/d".
    const CVString folder = basePath.Left(basePath.ReverseFind(u'/') + 1);
    return origin + RemoveDotSegments(folder + refPath) + refQuery;
}

}  // namespace _tavin_vi
