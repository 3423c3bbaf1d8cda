# The tests of the portable core, built by the Linux build (tests/CMakeLists.txt) and by the
# Windows build (tests/windows/CMakeLists.txt), and the fixtures they need. A unit test that
# holds on every system joins here once; one that needs a system of its own joins that build's
# list instead.
set(PORTABLE_SUPPORT_SOURCES
    support/FakeClock.cpp
    support/FaultyFileSystem.cpp
    support/RecordingUi.cpp
    support/ScopedEnv.cpp
    support/TempDir.cpp
    support/ZipBuilder.cpp)
set(PORTABLE_UNIT_SOURCES
    unit/CentralServersTest.cpp
    unit/CharsetTest.cpp
    unit/CliOptionsTest.cpp
    unit/CliRestoreOptionsTest.cpp
    unit/ConfigConexaoTest.cpp
    unit/ConfigSistemaTest.cpp
    unit/ConsoleUiTest.cpp
    unit/CriptoTest.cpp
    unit/DownloadWorkTest.cpp
    unit/IniFaultTest.cpp
    unit/IniValueTextTest.cpp
    unit/JsonReplyTest.cpp
    unit/ReadinessTest.cpp
    unit/RunContextTest.cpp
    unit/ScriptSplitterTest.cpp
    unit/SqlDefsTest.cpp
    unit/SwitchesTest.cpp
    unit/TextTest.cpp
    unit/UrlEncodeTest.cpp
    unit/VersaoTest.cpp
    unit/ZipReadHostileTest.cpp
    unit/ZipReadPathTest.cpp
    unit/ZipReadTest.cpp)
# Absolute, so that either build's folder may list them.
list(TRANSFORM PORTABLE_SUPPORT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list(TRANSFORM PORTABLE_UNIT_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
