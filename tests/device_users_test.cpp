#include "system/device_users.h"

#include "board/firmata/firmata_board.h"
#include "system/system_calls.h"
#include "tests/stub_system_calls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace meridan::testing {
namespace {

    using ::testing::Contains;
    using ::testing::HasSubstr;
    using ::testing::IsEmpty;

    // A program of another name holding a terminal open, as a serial monitor holds a port:
    // found by its name and process number.
    TEST(DeviceUsersTest, AProgramHoldingADeviceOpenIsNamedWithItsProcessNumber)
    {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string port = ::ptsname(master);
        EXPECT_THAT(processesHolding(LinuxSystemCalls::instance(), port), IsEmpty())
                << "nobody else holds it yet";

        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 3, port.c_str(), O_RDWR | O_NOCTTY, 0);
        char sleep[] = "sleep", seconds[] = "30";
        char *arguments[] = { sleep, seconds, nullptr };
        // The child's copy of this pipe closes as it execs: by then it holds the terminal, under
        // its new name.
        int exec[2];
        ASSERT_EQ(::pipe2(exec, O_CLOEXEC), 0);
        pid_t holder = -1;
        ASSERT_EQ(::posix_spawnp(&holder, "sleep", &actions, nullptr, arguments, environ), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(exec[1]);
        char byte;
        EXPECT_EQ(::read(exec[0], &byte, 1), 0);
        ::close(exec[0]);

        const std::vector<std::string> found = processesHolding(LinuxSystemCalls::instance(), port);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        ::close(master);
        EXPECT_THAT(found, Contains("sleep (pid " + std::to_string(holder) + ")"));
    }

    TEST(DeviceUsersTest, PermissionAdviceNamesTheDevicesOwnGroupOrAUdevRuleForRoot)
    {
        EXPECT_THAT(permissionAdvice(0), HasSubstr("only root may open it"));
        const gid_t dialout = 20;
        const ::group *entry = ::getgrgid(dialout);
        const std::string name = entry != nullptr ? entry->gr_name : "20";
        EXPECT_EQ(permissionAdvice(dialout),
                "it belongs to the group " + name + ": add your user to it (sudo usermod -aG "
                        + name + " $USER), then log in again");
        EXPECT_EQ(groupName(4'000'000'000u), "4000000000") << "a group with no name";
    }

    // /proc as a stub shows it: process 7 holds the port as fd 3, 12 holds it under no name, 9
    // holds another device, 30 ended as it was read (its fd folder empty), "self" is no process,
    // and this process holds the port too but is never named.
    StubSystemCalls procWithHolders()
    {
        constexpr dev_t kPort = 0x1234, kOther = 0x9999;
        const std::string self = std::to_string(::getpid());
        StubSystemCalls calls;
        calls.statuses["/dev/ttyACM0"] = characterDevice(kPort);
        calls.directories["/proc"] = { "12", "self", "9", self, "7", "30" };
        for (const auto &[pid, device] : { std::pair { std::string("7"), kPort }, { "12", kPort },
                     { "9", kOther }, { self, kPort } }) {
            calls.directories["/proc/" + pid + "/fd/"] = { "0", "3" };
            calls.statuses["/proc/" + pid + "/fd/3"] = characterDevice(device);
        }
        calls.files["/proc/7/comm"] = "minicom";
        calls.files["/proc/" + self + "/comm"] = "meridan";
        return calls;
    }

    TEST(DeviceUsersTest, HoldersAreFoundThroughTheSystemCallsInTheOrderOfTheirNumbers)
    {
        StubSystemCalls calls = procWithHolders();
        EXPECT_THAT(processesHolding(calls, "/dev/ttyACM0"),
                ::testing::ElementsAre("minicom (pid 7)", "a program (pid 12)"));
        // A container's own node of the port (another file system) holds the same port; a
        // container's /dev/pts/3 (another devpts) is another terminal with the same number.
        calls.statuses["/proc/12/fd/3"].st_dev = 41;
        EXPECT_THAT(processesHolding(calls, "/dev/ttyACM0"),
                ::testing::ElementsAre("minicom (pid 7)", "a program (pid 12)"));
        const dev_t pts3 = makedev(136, 3);
        calls.statuses["/dev/pts/3"] = characterDevice(pts3);
        calls.statuses["/dev/pts/3"].st_dev = 40;
        calls.statuses["/proc/7/fd/3"] = calls.statuses["/dev/pts/3"];
        calls.statuses["/proc/12/fd/3"] = characterDevice(pts3);
        calls.statuses["/proc/12/fd/3"].st_dev = 41;
        EXPECT_THAT(
                processesHolding(calls, "/dev/pts/3"), ::testing::ElementsAre("minicom (pid 7)"));
        calls.statuses["/dev/ttyACM0"].st_mode = S_IFREG | 0644;
        EXPECT_THAT(processesHolding(calls, "/dev/ttyACM0"), IsEmpty()) << "not a device";
    }

    // A serial port refused with a permission error: not this user's to open, or held by another
    // program.
    TEST(DeviceUsersTest, ASerialPortRefusedSaysWhyAndWhatToDo)
    {
        struct Row
        {
            const char *what;
            int access;
            bool statusKnown, held; // held by the programs of procWithHolders()
            std::string said;
        };
        const std::string held = "/dev/ttyACM0 is in use: ";
        const std::string reason = " (Permission denied); close it and start again";
        const Row rows[] = {
            { "root's alone", -EACCES, true, false,
                    "permission denied opening /dev/ttyACM0; only root may open it: give it a "
                    "group of its own with a udev rule (Meridan's docs/hardware.md shows one), "
                    "then add your user to that group" },
            { "its owner unknown", -EACCES, false, false,
                    "permission denied opening /dev/ttyACM0; add your user to the group that owns "
                    "it, usually dialout (sudo usermod -aG dialout $USER), then log in again" },
            { "held by programs seen", 0, true, true,
                    held + "it is open in minicom (pid 7) and a program (pid 12)" + reason },
            { "held by a program unseen", 0, true, false,
                    held
                            + "another program holds it (a serial monitor, the Arduino IDE, "
                              "ModemManager probing a new board; sudo fuser -v /dev/ttyACM0 "
                              "shows which)"
                            + reason },
        };
        for (const Row &row : rows) {
            SCOPED_TRACE(row.what);
            StubSystemCalls calls = row.held ? procWithHolders() : StubSystemCalls {};
            if (!row.held && row.statusKnown)
                calls.statuses["/dev/ttyACM0"] = characterDevice(0x1234);
            calls.accessResult = row.access;
            EXPECT_EQ(serialPortRefusal(calls, "/dev/ttyACM0", "Permission denied"), row.said);
        }
    }

} // namespace
} // namespace meridan::testing
