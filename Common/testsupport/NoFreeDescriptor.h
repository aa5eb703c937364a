// Leaves the process without a free descriptor, for tests of what runs
// short of them: the soft limit just above the highest one open, every free
// number below it taken. Undone on destruction. Descriptors a test needs
// under it must be open before.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace ZelTest {

class NoFreeDescriptor {
public:
    NoFreeDescriptor() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 0;
        if (DIR* folder = opendir("/proc/self/fd")) {
            while (dirent* entry = readdir(folder)) highest = std::max(highest, atoi(entry->d_name));
            closedir(folder);
        }
        rlimit low = m_saved;
        low.rlim_cur = static_cast<rlim_t>(highest) + 1;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) m_taken.push_back(fd);
    }
    ~NoFreeDescriptor() {
        for (int fd : m_taken) close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    NoFreeDescriptor(const NoFreeDescriptor&) = delete;
    NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
};

}  // namespace ZelTest
