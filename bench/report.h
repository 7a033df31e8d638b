// report: writes a run's figures and judgements: progress lines on the terminal, the
// Markdown report, and every figure with its samples as JSON.
#pragma once

#include <string>
#include <vector>

#include "figures.h"
#include "targets.h"

struct RunInfo {
    std::string machine;
    int startupRuns, textureRuns, frameEvents;
};

// The CPU, the CPUs this run may use, the memory and the GL renderer, in a line.
std::string machineDescription(const std::string &renderer);

void printFigure(const Figure &figure);
void printJudgements(const std::vector<Judgement> &judgements, const Figures &figures);
void writeMarkdown(const std::string &path, const RunInfo &info, const Figures &figures,
                   const std::vector<Judgement> &judgements);
void writeJson(const std::string &path, const RunInfo &info, const Figures &figures,
               const std::vector<Judgement> &judgements);
