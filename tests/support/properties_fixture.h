// Property store helpers for tests: set switches the way a device would, and put back what a
// test changed.
#pragma once

#include <sys/system_properties.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace zevcam::test {

// Sets `name` for the lifetime of the object, then clears it again.
class ScopedProperty {
public:
    ScopedProperty(std::string name, const std::string& value) : mName(std::move(name)) {
        EXPECT_EQ(0, __system_property_set(mName.c_str(), value.c_str())) << mName;
    }
    ~ScopedProperty() { __system_property_set(mName.c_str(), ""); }
    ScopedProperty(const ScopedProperty&) = delete;
    ScopedProperty& operator=(const ScopedProperty&) = delete;

private:
    std::string mName;
};

// Fixture that clears the named properties before and after every test.
class PropertyResetTest : public ::testing::Test {
protected:
    explicit PropertyResetTest(std::vector<std::string> names) : mNames(std::move(names)) {
        reset();
    }
    ~PropertyResetTest() override { reset(); }

    void set(const std::string& name, const std::string& value) {
        ASSERT_EQ(0, __system_property_set(name.c_str(), value.c_str())) << name;
    }

private:
    void reset() {
        for (const auto& name : mNames) __system_property_set(name.c_str(), "");
    }
    std::vector<std::string> mNames;
};

}  // namespace zevcam::test
