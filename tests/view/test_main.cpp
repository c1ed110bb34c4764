#include <QGuiApplication>

#include <gtest/gtest.h>

// Fonts and text measurement need a QGuiApplication; the tests run on the offscreen
// platform so no display is needed (also while ctest lists the tests, when the test's
// environment is not yet set).
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
