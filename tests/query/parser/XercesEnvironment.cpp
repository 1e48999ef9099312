// Starts Xerces-C once for the whole test program.

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

namespace {

class XercesEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    xercesc::XMLPlatformUtils::Initialize();
  }
  void TearDown() override {
    xercesc::XMLPlatformUtils::Terminate();
  }
};

const ::testing::Environment *const g_env =
  ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

}  // namespace
