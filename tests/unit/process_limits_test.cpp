// The bounds the player sets on itself at start, and what it says of the
// limits when it has to give up.
#include "program/ProcessLimits.h"
#include "program/ProcessWatch.h"

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// The heap arenas glibc's malloc has made, as malloc_info reports them.
int HeapArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    malloc_info(0, stream);
    std::fclose(stream);
    int arenas = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) {
        ++arenas;
    }
    std::free(text);
    return arenas;
}

// In a child of its own (the test process has its arenas already): the
// arenas made when eight threads allocate at once, after BoundProcess or
// without it.
int ArenasOfEightThreads(bool bounded) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        if (bounded) {
            program::BoundProcess();
        }
        std::vector<std::thread> threads;
        std::vector<void*> blocks(8);
        // All eight stand at once: a thread that has ended hands its arena
        // to the next one made, and on two cores they would otherwise come
        // and go one after another.
        std::latch allocated(8);
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&blocks, &allocated, i] {
                blocks[i] = std::malloc(1 << 10);
                allocated.arrive_and_wait();
            });
        }
        for (std::thread& t : threads) {
            t.join();
        }
        const int arenas = HeapArenas();
        for (void* b : blocks) {
            std::free(b);
        }
        (void)!write(pipeFds[1], &arenas, sizeof arenas);
        _exit(0);
    }
    close(pipeFds[1]);
    int arenas = -1;
    if (read(pipeFds[0], &arenas, sizeof arenas) != sizeof arenas) {
        arenas = -1;
    }
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    return arenas;
}

} // namespace

TEST(ProcessLimits, HeapArenasStayWithinTheBound) {
#ifdef VIDEOPLAYER_SANITIZED
    GTEST_SKIP() << VIDEOPLAYER_SANITIZER "'s allocator stands in for glibc's";
#endif
    const int unbounded = ArenasOfEightThreads(false);
    const int bounded = ArenasOfEightThreads(true);
    // The default makes one for each new thread that allocates, up to eight
    // per core: the bound is what keeps them few.
    EXPECT_GT(unbounded, program::kMallocArenas);
    EXPECT_GE(bounded, 1);
    EXPECT_LE(bounded, program::kMallocArenas);
}

TEST(ProcessLimits, SoftDescriptorLimitRaisedToTheHardOne) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max == RLIM_INFINITY || before.rlim_max < 80) {
        GTEST_SKIP() << "needs a finite hard limit above 80";
    }
    rlimit low = before;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const program::ProcessBounds bounds = program::BoundProcess();
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(bounds.openFilesSoft, static_cast<long>(before.rlim_max));
    EXPECT_EQ(bounds.openFilesHard, static_cast<long>(before.rlim_max));
    setrlimit(RLIMIT_NOFILE, &before);
}

TEST(ProcessWatch, SaysWhenDescriptorsRanOut) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit low = before;
    low.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);

    QStringList ranOut;
    const QString roomy = program::DescribeLimits(&ranOut);
    std::vector<int> taken;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        taken.push_back(fd);
    }
    QStringList ranOutFull;
    const QString full = program::DescribeLimits(&ranOutFull);
    for (int fd : taken) {
        close(fd);
    }
    setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_TRUE(ranOut.isEmpty()) << roomy.toStdString();
    EXPECT_TRUE(roomy.contains(QStringLiteral(" of 40"))) << roomy.toStdString();
    EXPECT_EQ(ranOutFull, QStringList{QStringLiteral("file descriptors")}) << full.toStdString();
    EXPECT_TRUE(full.startsWith(QStringLiteral("open file descriptors 40 of 40")))
        << full.toStdString();
}

// The decoder gets what fits under a bound on threads beside everything else
// the player and the user's other processes use, never none.
TEST(ProcessLimits, DecoderThreadsFitUnderTheBoundOnThreads) {
    struct Row {
        long limit;
        long others;
        int threads;
    };
    using program::kMostDecoderThreads;
    using program::kThreadsBesideDecoding;
    for (const Row row : {
             Row{-1, 500, 0},                       // no bound
             Row{100000, 40, kMostDecoderThreads},  // room to spare
             Row{kThreadsBesideDecoding + 2, 0, 2}, // two fit
             Row{kThreadsBesideDecoding + 2, 1, 1}, // one fits
             Row{kThreadsBesideDecoding, 0, 1},     // none fits: one
             Row{kThreadsBesideDecoding + 20, kThreadsBesideDecoding,
                 kMostDecoderThreads} // others count
         }) {
        SCOPED_TRACE(testing::Message() << row.limit << " " << row.others);
        EXPECT_EQ(program::DecoderThreadsFor(row.limit, row.others), row.threads);
    }
    // This process's own threads are counted among its user's.
    EXPECT_GE(program::UserTasks(::getuid()), 1);
}
