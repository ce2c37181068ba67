// SPDX-License-Identifier: MIT
// The model's files, read and written by the companion's own code, so that both programs read
// and write the same files the same safe way.
#include "lab/model/lab_model.h"

#include "family/engine.h"
#include "family/palette.h"
#include "formats/errors.h"
#include "formats/output_set.h"
#include "formats/png_io.h"
#include "formats/rle.h"
#include "formats/start_file.h"
#include "formats/stats.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace lab {

void LabModel::Open(const std::string& Path)
{
    try {
        // A pipe or a device would keep the window waiting for a writer that may never come.
        std::error_code Error;
        const std::filesystem::file_status Status = std::filesystem::status(Path, Error);
        if (std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status))
            throw LabError(Quoted(Path) + (std::filesystem::is_directory(Status) ? " is a directory" : " is not a regular file"));
        TStartFile Start(Path);
        const family::Rule Rule = Start.Rule().value_or(State_.Rule);
        // The size is settled before the cells are decoded: a picture too large for the machine
        // is refused before anything of its size is allocated.
        try {
            CheckFits(Start.Width(), Start.Height(), Rule);
        } catch (const LabError& Error) {
            throw LabError(Quoted(Path) + ": " + Error.what());
        }
        State Next{Rule, Start.Cells(Rule), Start.Generation().value_or(0), {}, {}};
        family::CheckStates(Next.Cells, Rule.States);
        std::filesystem::path Absolute = std::filesystem::absolute(Path, Error);
        if (Error) Absolute = Path;
        Next.Origin = {RunOrigin::Kind::File,
                       Start.Seed(),
                       Absolute.lexically_normal().string(),
                       Next.Generation,
                       Rule,
                       Start.Generation().has_value(),
                       false,
                       false};
        Next.Census = StartCensus(Next);
        Commit(Change::Open, std::move(Next));
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
}

void LabModel::SavePng(const std::string& Path) const
{
    try {
        TOutputSet Outputs;
        TOutputFile& File = Outputs.Add("PNG", Path, false);
        TPngWriter(1, TPngCompression::Fast(), family::DefaultThreads())
            .Write(File, State_.Cells, family::PaletteFor(State_.Rule), {State_.Rule, State_.Generation, RecordedSeed()});
        Outputs.Place();
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    }
}

void LabModel::SaveRle(const std::string& Path) const
{
    try {
        const std::string Pattern = formats::WriteRle(State_.Cells, State_.Rule);
        TOutputSet Outputs;
        Outputs.Add("RLE", Path, false).Write(Pattern.data(), Pattern.size());
        Outputs.Place();
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    }
}

void LabModel::SaveCsv(const std::string& Path) const
{
    try {
        const std::vector<CensusRow> Rows = State_.Census.Rows();
        std::size_t States = 0;
        for (const CensusRow& Row : Rows) States = std::max(States, Row.Count.States.size());
        TOutputSet Outputs;
        TStatsWriter Writer(Outputs.Add("CSV", Path, false), static_cast<int>(States), true);
        for (CensusRow Row : Rows) {
            Row.Count.States.resize(States, 0);
            Writer.Write(Row.Generation, Row.Count);
        }
        Outputs.Place();
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    }
}

} // namespace lab
