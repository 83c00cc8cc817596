/*
 * Turns one snapshot of the sound server's endpoints into the ordered rows from which devices are
 * chosen and streams opened. Rows refer to each other only by position, so push order, fallback
 * names and default indexes all depend on the table's size at that moment. A snapshot without a
 * connection gives an empty table.
 */
#include "audio/pulse_device_table.h"

#include <string>

namespace {

// An endpoint without a description is named by its row: with two such sinks the second is
// "baddev2", as the first one's twin holds row 1.
std::string FriendlyName(const EndpointDesc& d, size_t row) {
  return d.description.empty() ? "baddev" + std::to_string(row) : d.description;
}

}  // namespace

DeviceTable BuildDeviceTable(const EndpointSnapshot& snapshot) {
  DeviceTable table;
  if (!snapshot.connected) return table;
  for (const auto& sink : snapshot.sinks) {
    DeviceRow out;
    out.name = FriendlyName(sink, table.rows.size());
    out.id = sink.name;
    out.maxOut = sink.channels;
    out.defaultRate = sink.rate;
    out.lowOutLatency = kPulseStreamLatency;
    out.streamDevice = sink.name;
    // Taken before the push, the size is the index this row is about to get.
    if (sink.name == snapshot.defaultSink) table.defaultOut = static_cast<int>(table.rows.size());

    DeviceRow twin;
    twin.name = out.name + " (loopback)";
    twin.id = sink.name;
    twin.maxIn = sink.channels;
    twin.defaultRate = sink.rate;
    twin.lowInLatency = kPulseStreamLatency;
    twin.loopback = true;
    // The twin keeps the sink's id but opens its monitor.
    twin.streamDevice = sink.monitorSource.empty() ? sink.name + ".monitor" : sink.monitorSource;

    table.rows.push_back(std::move(out));
    table.rows.push_back(std::move(twin));
  }
  const std::string captureDefault = EffectiveDefaultSource(snapshot);
  for (const auto& source : snapshot.sources) {
    if (source.isMonitor) continue;
    DeviceRow in;
    in.name = FriendlyName(source, table.rows.size());
    in.id = source.name;
    in.maxIn = source.channels;
    in.defaultRate = source.rate;
    in.lowInLatency = kPulseStreamLatency;
    in.streamDevice = source.name;
    if (source.name == captureDefault) table.defaultIn = static_cast<int>(table.rows.size());
    table.rows.push_back(std::move(in));
  }
  return table;
}
