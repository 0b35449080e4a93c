// The sequencer device as the FM output probes it: the device where it exists, else
// the stand-in's one FM synthesizer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "host/opl/sequencer.h"
#include "test_support.h"

namespace {

class Sequencer : public ::testing::Test {
protected:
    void TearDown() override { sequencer_close(); }
};

TEST_F(Sequencer, StandInAnswersForOneFmSynthesizerWhereTheDeviceIsMissing)
{
    struct stat st;
    if (stat(SEQUENCER_DEVICE, &st) == 0) GTEST_SKIP() << "this machine has a sequencer device";
    ASSERT_TRUE(sequencer_open(SEQUENCER_DEVICE));
    int synths = 0;
    ASSERT_EQ(sequencer_ioctl(SNDCTL_SEQ_NRSYNTHS, &synths), 0);
    EXPECT_EQ(synths, 1);
    SynthInfo info = {};
    info.device = 0;
    ASSERT_EQ(sequencer_ioctl(SNDCTL_SYNTH_INFO, &info), 0);
    EXPECT_EQ(info.synth_type, SYNTH_TYPE_FM);
    EXPECT_EQ(info.synth_subtype, FM_TYPE_OPL3);
    EXPECT_EQ(info.device, 0);
    EXPECT_STRNE(info.name, "");
    info.device = 1;
    EXPECT_EQ(sequencer_ioctl(SNDCTL_SYNTH_INFO, &info), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(sequencer_ioctl(0xC0045099ul, &synths), -1) << "a request it does not know";
}

TEST_F(Sequencer, AnotherMissingNameIsNoDevice)
{
    TempDir dir;
    EXPECT_FALSE(sequencer_open(dir.file("sequencer").c_str()));
    EXPECT_EQ(errno, ENOENT);
    int synths = 0;
    EXPECT_EQ(sequencer_ioctl(SNDCTL_SEQ_NRSYNTHS, &synths), -1) << "nothing open";
}

TEST_F(Sequencer, AFileThatIsNoDeviceRefusesTheRequests)
{
    // Where the name exists it is opened as it is, and its answers count.
    TempDir dir;
    dir.write("sequencer", "");
    ASSERT_TRUE(sequencer_open(dir.file("sequencer").c_str()));
    int synths = 0;
    EXPECT_EQ(sequencer_ioctl(SNDCTL_SEQ_NRSYNTHS, &synths), -1);
    EXPECT_EQ(errno, ENOTTY);
}

}  // namespace
