/*
 * Plays a scenario against the host, step by step, and gathers what the run leaves behind. setUp
 * brings accounts and charts to their starting state; play then feeds fixed calls, table rows and
 * trade points alike through playCalls, which patches the state, calls the charts and moves the
 * host's clock. After each call callChart has drain pass new log lines and alerts to the files and
 * the console, then adds a row of outputs. finish comes last: it paints, writes the closing
 * pictures and sums up each chart. Per-chart state sits in vectors indexed by chart number.
 */
#include "play/player.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#include "host/time_zone.h"
#include "output/output_files.h"
#include "play/rule_inputs.h"
#include "scenario/csv_steps.h"
#include "scenario/trades_steps.h"
#include "text/scenario_error.h"

namespace korvel::veskar::sim {

namespace {

// With both ends given, std::equal also finds lists of different length unequal.
bool sameOps(const std::vector<DrawOp>& a, const std::vector<DrawOp>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const DrawOp& x, const DrawOp& y) {
        return x.name == y.name && x.ints == y.ints && x.text == y.text && x.font == y.font;
    });
}

// The texts of a paint, grouped into rows: texts whose top lies within a few pixels of a row's
// first text (smaller fonts sit a little lower) belong to that row.
std::vector<std::string> panelLinesOf(const std::vector<DrawOp>& ops) {
    struct Text {
        int64_t x, y;
        std::string text;
    };
    std::vector<Text> texts;
    for (const DrawOp& op : ops) {
        if (op.name == "drawTextAt" && op.ints.size() >= 2 && !op.text.empty()) {
            texts.push_back({op.ints[0], op.ints[1], op.text});
        }
    }
    // Stable, so texts at the same height keep the order in which they were painted.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const Text& l, const Text& r) { return l.y < r.y; });
    std::vector<std::vector<Text>> rows;
    for (const Text& t : texts) {
        // Measured from the row's first text, not the previous one: tops 10, 16 and 19 give the
        // rows {10, 16} and {19}, as 19 - 10 exceeds 8. Without that, a slow drift downwards could
        // merge separate rows.
        if (rows.empty() || t.y - rows.back().front().y > 8) {
            rows.emplace_back();
        }
        rows.back().push_back(t);
    }
    std::vector<std::string> lines;
    for (std::vector<Text>& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const Text& l, const Text& r) { return l.x < r.x; });
        std::string line;
        for (const Text& t : row) {
            line += line.empty() ? t.text : "  " + t.text;
        }
        lines.push_back(line);
    }
    return lines;
}

// The price of the chart's line of that label; the newest one should there be more.
std::optional<double> linePrice(const Chart& chart, std::string_view label) {
    // Each match overwrites the one before; with no match the result stays empty.
    std::optional<double> price;
    for (const auto& [number, drawing] : chart.drawings()) {
        if (drawing.label == label) {
            price = drawing.request.price;
        }
    }
    return price;
}

}  // namespace

// "frame-0007-chart0-20240102T143000Z.png": in order, with the chart and the host time of the
// paint (no ":" in it, which Windows file names cannot hold).
std::string frameName(int32_t number, int32_t chart, HostDateTime time) {
    std::string iso = formatIsoDateTime(time);
    std::string compact;
    for (char c : iso) {
        if (c != '-' && c != ':') {
            compact += c;
        }
    }
    // Two 32-bit numbers with a sign need at most 29 characters with the text around them, so the
    // buffer holds. Numbers above 9999 simply grow wider than four digits.
    char part[40];
    std::snprintf(part, sizeof part, "%04d-chart%d-", static_cast<int>(number),
                  static_cast<int>(chart));
    return numberedName(kFrames, part + compact);
}

Player::Player(Host& host, const Scenario& scenario, PlayOptions options, OutputFolder& folder,
               RunFiles& files)
    : host_(host), scenario_(scenario), options_(options), folder_(folder), files_(files) {
    // Sized once from the chart count, so the host must have its charts before the player is made.
    previousOps_.resize(static_cast<size_t>(host.chartCount()));
    lastOutputs_.resize(static_cast<size_t>(host.chartCount()));
    lastPaint_.resize(static_cast<size_t>(host.chartCount()));
    targetReached_.resize(static_cast<size_t>(host.chartCount()));
    unexplainedSave_.resize(static_cast<size_t>(host.chartCount()));
    for (const Step& step : scenario.steps) {
        if (step.kind == StepKind::Calls) {
            // A step without a chart goes to all of them: 5 calls on 3 charts count as 15.
            callsTotal_ += static_cast<int64_t>(step.calls) * (step.chart ? 1 : host.chartCount());
        } else if (step.kind == StepKind::Csv) {
            callsTotal_ += step.csvCallsOneChart + step.csvCallsEveryChart * host.chartCount();
        } else if (step.kind == StepKind::Trades) {
            // Two calls a point, the resets' points counted with the rest.
            callsTotal_ += 2 * TradesSteps(*scenario.trades, scenario.tradesTables,
                                           sessionResetOf(host.chart(0)))
                                   .total();
        }
    }
}

void Player::setUp() {
    applyAccounts(scenario_.accounts);
    for (int32_t i = 0; i < host_.chartCount(); ++i) {
        Chart& chart = host_.chart(i);
        // The scenario-wide inputs go first, so that a chart's own patch, applied after them, can
        // override them.
        for (const InputSetting& input : scenario_.inputs) {
            applyInput(chart, input.resolved);
        }
        applyChartPatch(chart, scenario_.charts[static_cast<size_t>(i)]);
    }
}

void Player::applyAccounts(const std::vector<std::pair<std::string, AccountPatch>>& accounts) {
    for (const auto& [name, patch] : accounts) {
        // Removal wins: other values in the same patch are ignored.
        if (patch.remove) {
            host_.accounts.erase(name);
            continue;
        }
        // Creates the account when it is new; the fields the patch leaves out keep their earlier
        // or default values.
        AccountInfo& a = host_.accounts[name];
        if (patch.cashBalance) {
            a.cashBalance = *patch.cashBalance;
        }
        if (patch.openProfitLoss) {
            a.openProfitLoss = *patch.openProfitLoss;
        }
        if (patch.simulated) {
            a.simulated = *patch.simulated;
        }
        if (patch.label) {
            a.label = *patch.label;
        }
    }
}

void Player::applyChartPatch(Chart& chart, const ChartPatch& patch) {
    if (patch.tradeAccount) {
        chart.tradeAccount = *patch.tradeAccount;
    }
    if (patch.tradingSimulated) {
        chart.tradingSimulated = *patch.tradingSimulated;
    }
    if (patch.priceIncrement) {
        chart.priceIncrement = *patch.priceIncrement;
    }
    if (patch.incrementValue) {
        chart.incrementValue = *patch.incrementValue;
    }
    if (patch.area) {
        chart.areaLeft = (*patch.area)[0];
        chart.areaTop = (*patch.area)[1];
        chart.areaRight = (*patch.area)[2];
        chart.areaBottom = (*patch.area)[3];
    }
    if (patch.barCount) {
        chart.barCount = *patch.barCount;
    }
    if (patch.price) {
        chart.price = *patch.price;
    }
    // Comes before the position patch, so a step with both starts from a position of zeros instead
    // of the old one's leftovers.
    if (patch.removePosition) {
        chart.position.reset();
    }
    if (patch.position) {
        if (!chart.position) {
            chart.position = ChartPosition{0, 0, 0, 0};
        }
        const PositionPatch& p = *patch.position;
        if (p.quantity) {
            chart.position->quantity = *p.quantity;
        }
        if (p.openProfitLoss) {
            chart.position->openProfitLoss = *p.openProfitLoss;
        }
        if (p.closedProfitLoss) {
            chart.position->closedProfitLoss = *p.closedProfitLoss;
        }
        if (p.dailyProfitLoss) {
            chart.position->dailyProfitLoss = *p.dailyProfitLoss;
        }
    }
    for (const InputSetting& input : patch.inputs) {
        applyInput(chart, input.resolved);
    }
    // Must follow the inputs, so that the stored session reset is worked out from their new
    // values.
    noteSession(chart);
}

void Player::noteSession(const Chart& chart) {
    const auto index = static_cast<size_t>(chart.index());
    if (sessions_.size() <= index) {
        sessions_.resize(index + 1);
    }
    sessions_[index] = sessionResetOf(chart);
}

// Works the session out on first use for a chart not noted yet. The reference points into
// sessions_, so it holds only until noteSession next changes that chart's entry or resizes the
// vector.
const SessionReset& Player::sessionOf(int32_t chart) {
    const auto index = static_cast<size_t>(chart);
    if (index >= sessions_.size() || !sessions_[index]) {
        noteSession(host_.chart(chart));
    }
    return *sessions_[index];
}

bool Player::play(std::string& error) {
    // The index is a member because showProgress prints it, also from within playCalls.
    for (stepIndex_ = 0; stepIndex_ < scenario_.steps.size(); ++stepIndex_) {
        const Step& step = scenario_.steps[stepIndex_];
        switch (step.kind) {
            case StepKind::Restart:
                if (!host_.restart(error)) {
                    // Drained before returning, so that what the study logged during the failed
                    // restart still reaches the files.
                    drain();
                    error = step.file + ": " + step.path + ": restart failed: " + error;
                    return false;
                }
                drain();
                break;
            case StepKind::Paint:
                for (int32_t i = 0; i < host_.chartCount(); ++i) {
                    paintChart(host_.chart(i));
                }
                break;
            case StepKind::Calls:
                playCalls(step);
                break;
            case StepKind::Csv:
                if (!playTable(step, error)) {
                    clearProgress();
                    return false;
                }
                break;
            case StepKind::Trades: {
                // The session reset is read when the step begins, so input changes made by earlier
                // steps count.
                TradesSteps points(*scenario_.trades, scenario_.tradesTables,
                                   sessionResetOf(host_.chart(0)));
                Step point;
                while (points.next(point)) {
                    playCalls(point);
                }
                break;
            }
        }
        showProgress(false);
    }
    clearProgress();
    return true;
}

void Player::playCalls(const Step& step) {
    // Without a time of its own, the step goes on from where the last one left the clock.
    if (step.at) {
        host_.now = *step.at;
    }
    applyAccounts(step.accounts);
    std::vector<Chart*>& charts = called_;  // reused: a table row allocates nothing here
    charts.clear();
    for (int32_t i = 0; i < host_.chartCount(); ++i) {
        if (!step.chart || *step.chart == i) {
            charts.push_back(&host_.chart(i));
        }
    }
    for (Chart* chart : charts) {
        applyChartPatch(*chart, step.chartPatch);
        // Read after the patch, so the cash and open profit go to the account the step has just
        // switched the chart to. A chart without a trade account ignores them.
        if ((step.chartAccountCash || step.chartAccountOpen) && chart->tradeAccount) {
            AccountInfo& a = host_.accounts[*chart->tradeAccount];
            if (step.chartAccountCash) {
                a.cashBalance = *step.chartAccountCash;
            }
            if (step.chartAccountOpen) {
                a.openProfitLoss = *step.chartAccountOpen;
            }
        }
    }
    // The selected charts share one host time in each round, and the clock moves after the round:
    // 5 calls one second apart on 2 charts make 10 calls at 5 times and leave the clock 5 seconds
    // on.
    for (int32_t c = 0; c < step.calls; ++c) {
        for (Chart* chart : charts) {
            callChart(*chart);
        }
        host_.now += step.advanceMicros;
        // The counter grows by the number of charts called, so this need not come every 64 calls:
        // with 3 charts from the start it first holds at 192.
        if (callsDone_ % 64 == 0) {
            showProgress(false);
        }
    }
    // Runs once per chart after the step's last round, when the clock has already moved on.
    if (options_.afterCalls) {
        for (Chart* chart : charts) {
            options_.afterCalls(*chart);
        }
    }
}

bool Player::playTable(const Step& table, std::string& error) {
    try {
        CsvStepReader reader(table.csvPath, table.file, host_.chartCount());
        Step row;
        // The same row object is filled again for each line of the table and played before the
        // next is read.
        while (reader.next(row)) {
            playCalls(row);
        }
    } catch (const ScenarioError& e) {
        // Only a table changed on disk since it was checked gets here.
        error = e.what();
        return false;
    }
    return true;
}

void Player::callChart(Chart& chart) {
    OutputRow row;
    row.chart = chart.index();
    // Taken before the call, so the row carries the time at which the study was called.
    row.time = host_.now;
    host_.call(chart);
    ++callsDone_;
    drain();
    row.outputs = newestOutputs(chart);
    const bool wrote = std::any_of(row.outputs.begin(), row.outputs.end(),
                                   [](const std::optional<double>& v) { return v.has_value(); });
    row.dailyLine = linePrice(chart, kDailyLineLabel);
    row.floorLine = linePrice(chart, kFloorLineLabel);
    files_.row(row);
    // Calls that set no output still get a row in the file, but they do not replace the last row
    // with values, which the summary shows.
    if (wrote) {
        lastOutputs_[static_cast<size_t>(chart.index())] = row;
    }
    std::optional<HostDateTime>& reached = targetReached_[static_cast<size_t>(chart.index())];
    // Keeps the first time only; a target state that falls back and rises again does not move it.
    // The output is a double used as a flag, hence the comparison with 0.5.
    if (!reached && row.outputs[kColumnTargetState] && *row.outputs[kColumnTargetState] >= 0.5) {
        reached = host_.now;
    }
    // Frames need a paint after each call, whatever the paint mode, since paintChart writes them.
    if (options_.paint == PaintMode::Each || options_.frames) {
        paintChart(chart);
    } else if (options_.paint == PaintMode::Chart) {
        const std::optional<HostDateTime>& painted = lastPaint_[static_cast<size_t>(chart.index())];
        // The last test covers a step that sets the clock back: without it, painting would pause
        // until the time passed the old paint again.
        if (!painted || host_.now - *painted >= kChartPaintMicros || host_.now < *painted) {
            // Only the paint at the end is written out (no frames here).
            paintChart(chart, false);
        }
    }
}

void Player::paintChart(Chart& chart, bool keepOps) {
    host_.paint(chart, keepOps);
    lastPainted_ = chart.index();
    lastPaint_[static_cast<size_t>(chart.index())] = host_.now;
    if (!options_.frames) {
        return;
    }
    std::vector<DrawOp>& previous = previousOps_[static_cast<size_t>(chart.index())];
    // A frame is written only for a paint that is not empty and differs from this chart's previous
    // one. After one picture could not be written, no more frames are tried.
    if (!pictureSkipped_ && !chart.paintOps().empty() && !sameOps(previous, chart.paintOps())) {
        const std::string name = frameName(frameCount_ + 1, chart.index(), host_.now);
        if (writePanelPicture(folder_, name, chart, chart.paintOps())) {
            // Counted only on success, so the numbers in the frame names have no gaps.
            ++frameCount_;
        } else {
            pictureSkipped_ = true;
        }
    }
    // Updated even when no frame was written, so the next comparison is with the latest paint and
    // not with the latest picture.
    previous = chart.paintOps();
}

void Player::finish() {
    // In Each mode the last call of a chart has already painted it; the other modes may show an
    // older state or none.
    if (options_.paint != PaintMode::Each) {
        for (int32_t i = 0; i < host_.chartCount(); ++i) {
            paintChart(host_.chart(i));
        }
    }
    std::vector<DrawOp> ops;
    // A trades run of several accounts shows the overview, which watches them all.
    const bool overview = scenario_.trades && !scenario_.trades->copies.empty();
    // After the loop above, lastPainted_ is the highest chart. A negative value means nothing was
    // painted: the picture is left out and the draw log gets an empty list.
    const int32_t shown = overview ? 0 : lastPainted_;
    if (shown >= 0) {
        const Chart& chart = host_.chart(shown);
        ops = chart.paintOps();
        if (!writePanelPicture(folder_, std::string(kPanelPicture.name), chart, ops)) {
            pictureSkipped_ = true;
        }
    }
    writeDrawLog(folder_, std::string(kDrawLog.name), ops);
    for (int32_t i = 0; i < host_.chartCount(); ++i) {
        const Chart& chart = host_.chart(i);
        ChartSummary s;
        s.chart = i;
        s.account = chart.tradeAccount.value_or("");
        // A filled-in account input of the study takes precedence over the chart's own trade
        // account in the summary.
        int32_t accountInput = chart.inputByLabel(kTradeAccountInputLabel);
        if (accountInput >= 0 && chart.input(accountInput).text &&
            !chart.input(accountInput).text->empty()) {
            s.account = *chart.input(accountInput).text;
        }
        s.lastOutputs = lastOutputs_[static_cast<size_t>(i)];
        s.targetReached = targetReached_[static_cast<size_t>(i)];
        s.targetsOn = ruleInputsOf(chart).targetsOn;
        s.session = sessionOf(i);
        s.panelLines = panelLinesOf(chart.paintOps());
        summaries_.push_back(std::move(s));
    }
    // Done after the summaries, so nothing the study changes in its last call shows in them; the
    // drain that follows still collects its messages and alerts.
    for (int32_t i = 0; i < host_.chartCount(); ++i) {
        host_.lastCall(host_.chart(i));
    }
    drain();
}

EventRow Player::eventOf(HostDateTime time, int32_t chart, bool alert, int32_t sound,
                         const std::string& text) {
    // The local time follows the chart's own session zone, so one moment can read differently in
    // the events of two charts.
    const SessionReset& reset = sessionOf(chart);
    return EventRow{time, convertToLocalTime(time, reset.zoneRule), chart, alert, sound, text};
}

// Hands over what the host has logged since the previous call. The two counters mark how far each
// list has been read, which relies on the lists only growing. Quiet mode silences the console but
// not the files.
void Player::drain() {
    const std::vector<LogEntry>& log = host_.messageLog();
    const std::vector<AlertEntry>& alerts = host_.alerts();
    if (!options_.quiet && (loggedMessages_ < log.size() || loggedAlerts_ < alerts.size())) {
        // Wipes the progress line first, so that log lines do not run into its remains on a
        // terminal.
        clearProgress();
    }
    for (; loggedMessages_ < log.size(); ++loggedMessages_) {
        const LogEntry& e = log[loggedMessages_];
        files_.message(e.text);
        files_.event(eventOf(e.time, e.chart, false, 0, e.text));
        noteFailedSave(e);
        if (!options_.quiet) {
            std::cout << formatIsoDateTime(e.time) << "  chart " << e.chart << "  " << e.text
                      << '\n';
        }
    }
    for (; loggedAlerts_ < alerts.size(); ++loggedAlerts_) {
        const AlertEntry& a = alerts[loggedAlerts_];
        files_.alert(a.sound, a.text);
        files_.event(eventOf(a.time, a.chart, true, a.sound, a.text));
        if (!options_.quiet) {
            std::cout << formatIsoDateTime(a.time) << "  chart " << a.chart << "  ALERT (sound "
                      << a.sound << ") " << a.text << '\n';
        }
    }
    if (!options_.quiet) {
        std::cout.flush();
    }
}

// "could not write <path>" starts a warning; the "stored values not saved: <reason>" line that
// follows it on the same chart gives its reason.
void Player::noteFailedSave(const LogEntry& e) {
    if (e.chart < 0 || static_cast<size_t>(e.chart) >= unexplainedSave_.size()) {
        return;
    }
    // Holds an index into saveWarnings_, not a pointer, because the vector may move its entries as
    // it grows.
    std::optional<size_t>& pending = unexplainedSave_[static_cast<size_t>(e.chart)];
    const size_t file = e.text.find(kCouldNotWriteLine);
    if (file != std::string::npos) {
        pending = saveWarnings_.size();
        saveWarnings_.push_back("chart " + std::to_string(e.chart) + " at " +
                                sessionClockText(e.time, sessionOf(e.chart)) + ": the state file " +
                                e.text.substr(file + kCouldNotWriteLine.size()) + " was not saved");
        return;
    }
    const size_t reason = e.text.find(kNotSavedLine);
    // Completes the earlier warning in place, for example "... was not saved" followed by ": disk
    // full".
    if (reason != std::string::npos && pending) {
        saveWarnings_[*pending] += ": " + e.text.substr(reason + kNotSavedLine.size());
    }
    // Any line other than a new failed write ends the wait, so a later reason cannot be attached
    // to an older failure.
    pending.reset();
}

void Player::showProgress(bool force) {
    // Runs of fewer than 200 calls show no progress unless forced.
    if (!options_.progress || (!force && callsTotal_ < 200)) {
        return;
    }
    // The leading "\r" redraws the same line, and stderr keeps it out of redirected output.
    std::fprintf(stderr, "\rveskar-sim: step %llu/%llu, call %lld/%lld ",
                 static_cast<unsigned long long>(stepIndex_ + 1),
                 static_cast<unsigned long long>(scenario_.steps.size()),
                 static_cast<long long>(callsDone_), static_cast<long long>(callsTotal_));
    std::fflush(stderr);
    progressShown_ = true;
}

void Player::clearProgress() {
    if (progressShown_) {
        // Overwrites the line with 60 blanks and returns to its start; the flag spares the output
        // when nothing is shown.
        std::fprintf(stderr, "\r%60s\r", "");
        std::fflush(stderr);
        progressShown_ = false;
    }
}

}  // namespace korvel::veskar::sim
