// Reply texts of the tests as the content-server client parses them.
#pragma once

#include <gtest/gtest.h>

#include <net/json/JSONTextParser.h>

#include <string>
#include <utility>

namespace footprint {

// The parsed text; a test fails when it does not parse.
inline foundation::Value json(const std::string& text) {
    auto parsed = net::JSONTextParser().objectWithString(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? std::move(*parsed) : foundation::Value();
}

}  // namespace footprint
