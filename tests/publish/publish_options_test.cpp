// The publishing options as a lab types them, and the texts a reading becomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "programs/common/publish_options.h"
#include "publish/run_messages.h"
#include "publish/snapshot_changes.h"

namespace {

std::string Extract(std::vector<std::string>& args, PublishOptions& options, bool stdoutAllowed = true) {
  return ExtractPublishOptions(args, stdoutAllowed, options);
}

TEST(PublishOptions, TakesItsOwnOptionsInBothFormsAndLeavesTheRest) {
  std::vector<std::string> args = {
      "ivra-run",    "--time",          "10",       "--mqtt", "mqtts://bench7@broker.lab:9883/lab/b7/",
      "--bench=b 7", "--stdout=influx", "--output", "x.dat"};
  PublishOptions options;
  ASSERT_EQ(Extract(args, options), "");
  EXPECT_EQ(args, (std::vector<std::string>{"ivra-run", "--time", "10", "--output", "x.dat"}));
  EXPECT_TRUE(options.mqtt);
  const BrokerAddress& broker = options.mqttSettings.broker;
  EXPECT_TRUE(broker.tls);
  EXPECT_EQ(broker.user, "bench7");
  EXPECT_EQ(broker.host, "broker.lab");
  EXPECT_EQ(broker.port, 9883);
  EXPECT_EQ(broker.prefix, "lab/b7");
  EXPECT_EQ(options.mqttSettings.bench, "b 7");
  EXPECT_EQ(options.stdoutLines, StdoutLines::Influx);
}

TEST(PublishOptions, DefaultPortsAndBenchName) {
  std::vector<std::string> args = {"ivra", "--mqtt", "mqtt://localhost/p"};
  PublishOptions options;
  ASSERT_EQ(Extract(args, options, false), "");
  EXPECT_EQ(options.mqttSettings.broker.port, 1883);
  EXPECT_FALSE(options.bench.empty());
  std::vector<std::string> tls = {"ivra", "--mqtt", "mqtts://localhost/p"};
  ASSERT_EQ(Extract(tls, options, false), "");
  EXPECT_EQ(options.mqttSettings.broker.port, 8883);
}

TEST(PublishOptions, RefusesWhatWouldGoWrongLater) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"x", "--mqtt", "mqtt://u:secret@host/p"}, "--mqtt: put the password in --mqtt-password-file"},
      {{"x", "--mqtt", "http://host/p"}, "--mqtt: expected mqtt://"},
      {{"x", "--mqtt", "mqtt://host"}, "--mqtt: expected mqtt://"},
      {{"x", "--mqtt", "mqtt://host/lab/#"}, "--mqtt: expected mqtt://"},
      {{"x", "--mqtt", "mqtt://host:99999/p"}, "--mqtt: the port must be"},
      {{"x", "--mqtt"}, "--mqtt needs a value."},
      {{"x", "--stdout", "csv"}, "--stdout: please choose jsonl or influx."},
      {{"x", "--mqtt-password-file", "/nonexistent"}, "--mqtt-cafile and --mqtt-password-file need --mqtt."},
      {{"x", "--mqtt", "mqtt://h/p", "--mqtt-password-file", "/nonexistent/pw"},
       "--mqtt-password-file: cannot read /nonexistent/pw"},
  };
  for (auto [args, expected] : cases) {
    PublishOptions options;
    EXPECT_EQ(Extract(args, options).rfind(expected, 0), 0u) << args[1] << " " << Extract(args, options);
  }
  // --stdout is ivra-run's alone: the desktop program leaves it to its own parser.
  std::vector<std::string> desktop = {"ivra", "--stdout", "jsonl"};
  PublishOptions options;
  EXPECT_EQ(Extract(desktop, options, false), "");
  EXPECT_EQ(desktop.size(), 3u);
}

TEST(PublishOptions, PasswordFromTheFileOrTheEnvironment) {
  const std::string path = ::testing::TempDir() + "ivra-publish-password";
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("s3cret\r\nsecond line\n", file);
  std::fclose(file);
  std::vector<std::string> args = {"x", "--mqtt", "mqtt://h/p", "--mqtt-password-file", path};
  PublishOptions options;
  ASSERT_EQ(Extract(args, options), "");
  EXPECT_EQ(options.mqttSettings.password, "s3cret");
  setenv("IVRA_MQTT_PASSWORD", "from-env", 1);
  std::vector<std::string> env = {"x", "--mqtt", "mqtt://h/p"};
  ASSERT_EQ(Extract(env, options), "");
  unsetenv("IVRA_MQTT_PASSWORD");
  EXPECT_EQ(options.mqttSettings.password, "from-env");
  std::remove(path.c_str());
}

RunSnapshot Sampled(int samples, double time, double current) {
  RunSnapshot snapshot;
  snapshot.state = RunState::Running;
  snapshot.counters.samplesTaken = samples;
  snapshot.latest.time = time;
  snapshot.latest.current = current;
  snapshot.latest.voltage = 0.5;
  return snapshot;
}

TEST(RunMessages, AReadingKeepsTheFileLinesNumbersAndEscapesTheBench) {
  const ReadingMessage reading =
      ReadingOf(Sampled(3, 3.3349, 1.25e-7), std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  EXPECT_EQ(reading.elapsedSeconds, 3.33);  // as the file line "3.33" has it
  EXPECT_EQ(ReadingLineProtocol(reading, "bench 1,a=b"),
            "ivra,bench=bench\\ 1\\,a\\=b current=1.25e-07,voltage=0.5,elapsed=3.33,sample=3i,compliance=false "
            "1700000000000000000");
  const std::string json = ReadingJson(reading);
  EXPECT_NE(json.find("\"sample\":3,\"elapsed\":3.33,"), std::string::npos) << json;
  EXPECT_NE(json.find("\"current\":1.25e-07,\"voltage\":0.5,\"compliance\":false"), std::string::npos) << json;
}

TEST(RunMessages, BelowASecondTheStatusCarriesTheIntervalAndReadingsTheFileLinesMilliseconds) {
  RunSnapshot whole = Sampled(3, 6.0049, 1e-6);
  whole.settings.sampleInterval = 2;
  const std::string wholeStatus = StatusJson(whole, "running", "b1", PublishCounts{});
  EXPECT_NE(wholeStatus.find("\"sampleInterval\":2,"), std::string::npos) << wholeStatus;
  EXPECT_NE(wholeStatus.find("\"elapsed\":0.0,"), std::string::npos) << wholeStatus;

  RunSnapshot fast = Sampled(120, 2.4006, 1e-6);
  fast.elapsedSeconds = 2.4129;
  fast.settings.sampleInterval = 0;
  fast.settings.sampleIntervalMs = 20;
  const std::string status = StatusJson(fast, "running", "b1", PublishCounts{});
  EXPECT_NE(status.find("\"sampleInterval\":0.02,"), std::string::npos) << status;
  EXPECT_NE(status.find("\"elapsed\":2.413,"), std::string::npos) << status;
  const ReadingMessage reading = ReadingOf(fast, std::chrono::system_clock::time_point{});
  EXPECT_EQ(reading.elapsedSeconds, 2.401);  // as the file line "2.401" has it, not 2.40
  EXPECT_NE(ReadingJson(reading).find("\"elapsed\":2.401,"), std::string::npos);
}

TEST(SnapshotChanges, ASampleIsNewsOnceAndAStartCountsAgain) {
  SnapshotChanges changes;
  RunSnapshot started = Sampled(0, 0, 0);
  EXPECT_TRUE(changes.Next(started).newState);
  EXPECT_FALSE(changes.Next(started).newSample);
  EXPECT_TRUE(changes.Next(Sampled(1, 1, 1e-6)).newSample);
  EXPECT_FALSE(changes.Next(Sampled(1, 1, 1e-6)).newSample);  // a tick without a sample
  RunSnapshot missed = Sampled(1, 1, 1e-6);
  missed.counters.missedSamples = 1;
  const SnapshotNews news = changes.Next(missed);
  EXPECT_TRUE(news.newState);
  EXPECT_FALSE(news.newSample);
  RunSnapshot ended = missed;
  ended.state = RunState::Ended;
  EXPECT_TRUE(changes.Next(ended).newState);
  // The next run starts its counts at 0 again.
  EXPECT_FALSE(changes.Next(Sampled(0, 0, 0)).newSample);
  EXPECT_TRUE(changes.Next(Sampled(1, 1, 2e-6)).newSample);
}

TEST(SnapshotChanges, AStepChangeAndTheWayDownAreNewsOnce) {
  SnapshotChanges changes;
  RunSnapshot first = Sampled(1, 1, 1e-6);
  first.stepInForce = true;
  changes.Next(first);
  EXPECT_FALSE(changes.Next(first).newState);
  RunSnapshot second = first;
  second.step.step = 1;
  EXPECT_TRUE(changes.Next(second).newState);
  RunSnapshot nextPass = first;  // the first step again, in the next pass
  nextPass.step.pass = 1;
  EXPECT_TRUE(changes.Next(nextPass).newState);
  RunSnapshot down = nextPass;
  down.rampingDown = true;
  EXPECT_TRUE(changes.Next(down).newState);
  EXPECT_FALSE(changes.Next(down).newState);
}

}  // namespace
