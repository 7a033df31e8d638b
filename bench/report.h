// report: a run's figures and judgements as progress lines on the terminal, as the
// Markdown report (fixed sentences and tables, in which only the figures come from the
// run) and as JSON: the figures a comparison of two runs needs, or everything with every
// sample.
#pragma once

#include <string>
#include <vector>

#include "figures.h"
#include "targets.h"

struct RunInfo {
    std::string machine;
    std::string commit; // of the tree measured, as git describe gives it
    std::string commitSubject;
    int startupRuns, textureRuns, frameEvents;
};

// The CPU, the CPUs this run may use, the memory, the system and the GL renderer, in a line.
std::string machineDescription(const std::string &renderer);

void printFigure(const Figure &figure);
void printJudgements(const std::vector<Judgement> &judgements, const Figures &figures);
void writeMarkdown(const std::string &path, const RunInfo &info, const Figures &figures,
                   const std::vector<Judgement> &judgements);
enum class JsonContent { Figures, Samples };
void writeJson(const std::string &path, const RunInfo &info, const Figures &figures,
               const std::vector<Judgement> &judgements, JsonContent content);
