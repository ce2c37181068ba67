// SPDX-License-Identifier: MIT
#include "lab/model/census_series.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace lab {

namespace {

// Chunks a series may chain before they are joined into one: a chain is freed recursively, and a
// long one would also make reading slow.
constexpr int MaxDepth = 32;

} // namespace

CensusSeries::CensusSeries(CensusRow First)
{
    auto C = std::make_shared<Chunk>();
    C->Rows.push_back(std::move(First));
    C->Total = 1;
    Last_ = std::move(C);
}

std::size_t CensusSeries::Size() const noexcept
{
    return Last_ ? Last_->Total : 0;
}

const CensusRow& CensusSeries::Back() const
{
    return Last_->Rows.back();
}

bool CensusSeries::Dropped() const noexcept
{
    for (const Chunk* C = Last_.get(); C != nullptr; C = C->Before.get())
        if (C->Dropped) return true;
    return false;
}

std::vector<CensusRow> CensusSeries::Rows(std::size_t Count) const
{
    std::vector<const Chunk*> Chain;
    std::size_t Have = 0;
    for (const Chunk* C = Last_.get(); C != nullptr && Have < Count; C = C->Before.get()) {
        Chain.push_back(C);
        Have += C->Rows.size();
    }
    std::vector<CensusRow> Out;
    Out.reserve(std::min(Have, Count));
    for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) {
        for (const CensusRow& Row : (*It)->Rows) {
            // A recount replaces the row of its generation.
            if (!Out.empty() && Out.back().Generation == Row.Generation)
                Out.back() = Row;
            else
                Out.push_back(Row);
        }
    }
    if (Out.size() > Count) Out.erase(Out.begin(), Out.begin() + static_cast<std::ptrdiff_t>(Out.size() - Count));
    return Out;
}

CensusSeries CensusSeries::Appended(std::vector<CensusRow> Rows) const
{
    auto C = std::make_shared<Chunk>();
    C->Before = Last_;
    C->Total = Size() + Rows.size();
    C->Depth = Last_ ? Last_->Depth + 1 : 1;
    C->Rows = std::move(Rows);
    if (C->Depth > MaxDepth || C->Total > MaxRows) {
        // Joined into one chunk, the oldest rows dropped past the limit (to half of it, so that
        // joining stays rare).
        const bool Dropping = C->Total > MaxRows;
        auto Joined = std::make_shared<Chunk>();
        Joined->Rows = CensusSeries(C).Rows(Dropping ? MaxRows / 2 : MaxRows);
        Joined->Total = Joined->Rows.size();
        Joined->Dropped = Dropping || CensusSeries(Last_).Dropped();
        return CensusSeries(std::move(Joined));
    }
    return CensusSeries(std::move(C));
}

} // namespace lab
