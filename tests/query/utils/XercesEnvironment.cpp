// Starts Xerces-C (and the time mutex) once for the whole test program.

#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

#include "items/DateUtils.hpp"

namespace {

class XercesEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    xercesc::XMLPlatformUtils::Initialize();
    DateUtils::createTimeMutex();
  }
  void TearDown() override {
    DateUtils::deleteTimeMutex();
    xercesc::XMLPlatformUtils::Terminate();
  }
};

const ::testing::Environment *const g_env =
  ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

}  // namespace
