// Owns a parsed engine JSON tree for a scope.
#pragma once

#include "vi/com/util/json/VJson.h"

namespace _tavin_framework {

struct CJsonTree {
    // Parses text (code page 0); root is null when it is not JSON.
    explicit CJsonTree(const char* text) : root(_tavin_vi::VJson_Parse(text)) {}
    ~CJsonTree() { _tavin_vi::VJson_Delete(root); }
    CJsonTree(const CJsonTree&) = delete;
    CJsonTree& operator=(const CJsonTree&) = delete;

    _tavin_vi::VJson* root;
};

}  // namespace _tavin_framework
