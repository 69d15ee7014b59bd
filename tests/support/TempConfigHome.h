#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <memory>

// Points XDG_CONFIG_HOME at a fresh temporary folder for this process and
// the programs it starts, so that no test reads or writes the user's own
// settings, nor finds what an earlier run left. Make it before anything
// reads a setting. A process started by a test that made one keeps its
// parent's folder (BW_TEST_CONFIG_HOME says which), so that settings
// written by one child reach the next.
class TempConfigHome
{
public:
    TempConfigHome()
    {
        if (qEnvironmentVariableIsSet("BW_TEST_CONFIG_HOME"))
            return;
        mDir = std::make_unique<QTemporaryDir>();
        const QByteArray path = QFile::encodeName(mDir->path());
        qputenv("XDG_CONFIG_HOME", path);
        qputenv("BW_TEST_CONFIG_HOME", path);
    }
    ~TempConfigHome()
    {
        if (!mDir)
            return;
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("BW_TEST_CONFIG_HOME");
    }
    TempConfigHome(const TempConfigHome &) = delete;
    TempConfigHome &operator=(const TempConfigHome &) = delete;

private:
    std::unique_ptr<QTemporaryDir> mDir;
};
