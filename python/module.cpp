// SPDX-License-Identifier: MIT
// The engine for Python: rules, seeding and runs on NumPy arrays of uint8 states, row by row.
// Errors come out as Python's own: a bad rule, shape or state as ValueError (FamilyError is an
// invalid_argument), a wrong dtype as TypeError. The interpreter lock is released while an engine
// runs, so that Python threads run engines in parallel.
#include "family/census.h"
#include "family/engine.h"
#include "family/grid.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family/rule.h"
#include "family/seed.h"
#include "formats/errors.h"
#include "formats/output_set.h"
#include "formats/png_io.h"
#include "formats/rle.h"
#include "formats/start_file.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using GridArray = py::array_t<std::uint8_t, py::array::c_style>;

// Takes either form a Python caller may pass. Text is parsed and then checked. A Rule object goes
// through as it is, since the Rule constructors in this module end in CheckRule and the Python
// properties are read-only.
family::Rule RuleOf(const py::handle& Value)
{
    if (py::isinstance<py::str>(Value)) {
        family::Rule R = family::RuleFromText(Value.cast<std::string>());
        family::CheckRule(R);
        return R;
    }
    // pybind11 reports a failed conversion as cast_error, which would reach Python as a
    // RuntimeError; it is turned into a TypeError that names the type passed.
    try {
        return Value.cast<family::Rule>();
    } catch (const py::cast_error&) {
        throw py::type_error("a rule must be a zorvella.Rule or a string, not " + std::string(py::str(Value.get_type().attr("__name__"))));
    }
}

// The array's cells as a grid: two dimensions, uint8, any strides; other dtypes are refused
// rather than converted, since a silent cast could wrap states round.
family::Grid GridFrom(const py::handle& Value)
{
    if (!py::isinstance<py::array>(Value)) throw py::type_error("a grid must be a numpy.ndarray of uint8");
    const auto Array = py::reinterpret_borrow<py::array>(Value);
    if (!Array.dtype().is(py::dtype::of<std::uint8_t>()))
        throw py::type_error("a grid must be of dtype uint8, not " + std::string(py::str(Array.dtype())));
    if (Array.ndim() != 2) throw py::value_error("a grid must have 2 dimensions (rows, columns), not " + std::to_string(Array.ndim()));
    const py::ssize_t Rows = Array.shape(0);
    const py::ssize_t Columns = Array.shape(1);
    // The limits are tested on the full-width sizes, before the casts to int below.
    if (Rows < family::MinSide || Rows > family::MaxSide || Columns < family::MinSide || Columns > family::MaxSide)
        throw py::value_error("a grid must be " + std::to_string(family::MinSide) + " to " + std::to_string(family::MaxSide) +
                              " cells on each side, not " + std::to_string(Rows) + " x " + std::to_string(Columns));
    // NumPy's shape is rows first, the grid's constructor takes the width first: an array of shape
    // (480, 640) becomes Grid(640, 480).
    family::Grid G(static_cast<int>(Columns), static_cast<int>(Rows));
    const auto Cells = Array.unchecked<std::uint8_t, 2>();
    for (py::ssize_t R = 0; R < Rows; ++R) {
        std::uint8_t* Out = G.MutableRowData(static_cast<int>(R));
        // A column stride of 1 means that the cells of a row lie side by side, so the row is
        // copied in one go even when the rows are apart, as in a[::2]. A view such as a[:, ::2]
        // has stride 2 and goes cell by cell, where Cells(R, C) applies the strides.
        if (Array.strides(1) == 1) {
            std::memcpy(Out, Cells.data(R, 0), static_cast<std::size_t>(Columns));
        } else {
            for (py::ssize_t C = 0; C < Columns; ++C) Out[C] = Cells(R, C);
        }
    }
    return G;
}

// A NumPy array over the grid's own cells: the array keeps the grid alive, nothing is copied.
GridArray ArrayOwning(family::Grid G)
{
    auto* Owned = new family::Grid(std::move(G));
    // The capsule owns the grid on the heap and deletes it when the last array or view that refers
    // to it is gone.
    py::capsule Keeper(Owned, [](void* P) { delete static_cast<family::Grid*>(P); });
    const auto Cells = Owned->MutableCells();
    // Passing Keeper as the base makes pybind11 wrap the memory; without a base it would copy the
    // cells. No strides are given, so NumPy takes the rows to follow one another without gaps.
    return GridArray({static_cast<py::ssize_t>(Owned->Height()), static_cast<py::ssize_t>(Owned->Width())}, Cells.data(), Keeper);
}

// Fills one row of the table Run returns: a count for each state, then the changed cells. With 3
// states, slots 0 to 2 are the counts and slot 3 the changes. Row must have room for
// C.States.size() + 1 values, the spacing Run uses.
void WriteCensusRow(std::uint64_t* Row, const family::Census& C)
{
    for (std::size_t S = 0; S < C.States.size(); ++S) Row[S] = C.States[S];
    Row[C.States.size()] = C.Changed;
}

// An engine with a lock of its own: two Python threads using one engine take turns.
class PyEngine {
public:
    PyEngine(const family::Rule& R, int Threads)
    {
        if (Threads < 0) throw py::value_error("threads must be 0 (one a core) or more, not " + std::to_string(Threads));
        family::EngineOptions Options;
        Options.Threads = Threads;
        Engine_ = std::make_unique<family::Engine>(R, Options);
    }

    const family::Rule& GetRule() const { return Engine_->GetRule(); }
    int Threads() const { return Engine_->Threads(); }

    GridArray Step(const py::handle& Value)
    {
        // The input is copied while the interpreter lock is still held. After that the engine
        // works on Src and Dst alone, so other Python threads may change their array during the
        // step.
        family::Grid Src = GridFrom(Value);
        family::Grid Dst(Src.Width(), Src.Height());
        {
            // The order of these two lines matters. Destructors run in reverse, so Lock_ is let go
            // before the interpreter lock is taken back. The other way round, this thread would
            // wait for the interpreter while holding Lock_, and a second thread would wait for
            // Lock_ while holding the interpreter: a deadlock.
            py::gil_scoped_release Unlocked;
            const std::lock_guard<std::mutex> Hold(Lock_);
            Engine_->Step(Src, Dst);
        }
        // Creating the array and its capsule needs the interpreter lock, hence after the block.
        return ArrayOwning(std::move(Dst));
    }

    // Python objects are made before or after the unlocked block, never in it: the census array is
    // allocated first and filled through a raw pointer, while samples gather as C++ grids and
    // become arrays at the end. Lock_ is held from Load to the last Current, so that another
    // thread's run cannot replace the loaded grid half way.
    py::object Run(const py::handle& Value, std::int64_t Generations, bool WithCensus, std::int64_t Every)
    {
        if (Generations < 0) throw py::value_error("generations must be 0 or more, not " + std::to_string(Generations));
        if (Every < 0) throw py::value_error("every must be 0 (no samples) or more, not " + std::to_string(Every));
        family::Grid Start = GridFrom(Value);
        const int States = Engine_->GetRule().States;
        const py::ssize_t Columns = py::ssize_t{States} + 1;
        std::optional<py::array_t<std::uint64_t>> Census;
        // One row more than there are generations, since row 0 is the start: 100 generations of a
        // 5-state rule give 101 x 6.
        if (WithCensus) Census.emplace(std::vector<py::ssize_t>{static_cast<py::ssize_t>(Generations + 1), Columns});
        // Fetched while the interpreter lock is held; a null pointer also tells the loop below
        // that no census is wanted.
        std::uint64_t* CensusRows = Census ? Census->mutable_data() : nullptr;
        std::vector<family::Grid> Samples;
        std::optional<family::Grid> Last;
        {
            py::gil_scoped_release Unlocked;
            const std::lock_guard<std::mutex> Hold(Lock_);
            // An exception thrown here or later in the block takes the interpreter lock back as it
            // unwinds, before pybind11 turns it into a Python error.
            family::CheckStates(Start, States);
            // Counted before Load, which moves Start away. The null stands for the previous grid:
            // the start has none to compare with.
            if (CensusRows != nullptr) WriteCensusRow(CensusRows, family::CountCensus(Start, nullptr, States));
            Engine_->Load(std::move(Start));
            family::Census Count;
            for (std::int64_t G = 1; G <= Generations; ++G) {
                Engine_->Advance({nullptr, CensusRows != nullptr ? &Count : nullptr});
                // Rows lie one after another, so with 5 states (6 columns) the row of generation 2
                // begins at value 12.
                if (CensusRows != nullptr) WriteCensusRow(CensusRows + G * Columns, Count);
                // The test of Every comes first because G % 0 is undefined. With Every = 10 and 25
                // generations the samples are 10 and 20; the start is not among them. Each sample
                // is a whole grid at a byte a cell, held until the run ends: 1,000 samples of 1000
                // x 1000 cells take about 1 GB.
                if (Every > 0 && G % Every == 0) Samples.push_back(Engine_->Current());
            }
            // Taken while Lock_ is still held, since another thread may load its own grid as soon
            // as the block ends. The optional lets the grid be made in here and used after it.
            Last.emplace(Engine_->Current());
        }
        GridArray Grid = ArrayOwning(std::move(*Last));
        // A plain run returns the bare array; asking for either extra changes the result to a
        // tuple, in which the part not asked for is None. An Every larger than Generations still
        // gives a list, an empty one.
        if (!WithCensus && Every == 0) return Grid;
        py::list Sampled;
        for (family::Grid& S : Samples) Sampled.append(ArrayOwning(std::move(S)));
        return py::make_tuple(std::move(Grid), Census ? py::object(std::move(*Census)) : py::none(),
                              Every > 0 ? py::object(std::move(Sampled)) : py::none());
    }

private:
    std::unique_ptr<family::Engine> Engine_;
    // Guards the grid and progress the engine keeps between Load, Advance and Current. Because a
    // mutex can be neither copied nor moved, neither can a PyEngine.
    std::mutex Lock_;
};

// OSError with the path, for a file that cannot be read or written; the message names it.
// zorvella.FileError, an OSError whose text is the message alone; held for the module's life.
PyObject* FileErrorType = nullptr;

// Needs the interpreter lock, and FileErrorType already set by the module's start-up code.
[[noreturn]] void RaiseFileError(const std::string& Message, const std::string& Path)
{
    // Called with the message alone, OSError keeps it as args[0], which the type's __str__
    // returns, and leaves filename unset; hence the assignment that follows.
    py::object Error = py::reinterpret_borrow<py::object>(FileErrorType)(Message);
    Error.attr("filename") = Path;
    PyErr_SetObject(FileErrorType, Error.ptr());
    // error_already_set picks up the error just set and carries it through the C++ frames, so that
    // Python receives this very object with its filename.
    throw py::error_already_set();
}

// A start file as the companion reads it: the cells under the rule it records, or under Given
// when it records none (or Given overrides it), and what it records of its run.
py::tuple ReadStart(const std::filesystem::path& Path, const py::object& Given)
{
    try {
        TStartFile File(Path);
        std::optional<family::Rule> R = File.Rule();
        // A rule given by the caller replaces the recorded one before the cells are read, because
        // Cells needs the rule in force.
        if (!Given.is_none()) R = RuleOf(Given);
        if (!R) throw py::value_error(Quoted(Path.string()) + " records no rule: give one, read(path, rule=...)");
        family::Grid Cells = File.Cells(*R);
        // The tuple is (cells, rule, generation, seed), with None for a generation or seed the
        // file does not record.
        return py::make_tuple(ArrayOwning(std::move(Cells)), *R, File.Generation() ? py::object(py::int_(*File.Generation())) : py::none(),
                              File.Seed() ? py::object(py::int_(*File.Seed())) : py::none());
    } catch (const EFileError& E) {
        RaiseFileError(E.Message(), Path.string());
    }
}

// Writes one output the companion's way: beside its target, put in place when whole.
template <typename WriteTo>
void WriteSafely(const std::string& Label, const std::string& Path, WriteTo&& Write)
{
    try {
        TOutputSet Outputs;
        // If Write throws, Place is not reached and the output is not put in place. An EFileError
        // from any of the three steps becomes FileError; other exceptions pass through unchanged.
        Write(Outputs.Add(Label, Path, false));
        Outputs.Place();
    } catch (const EFileError& E) {
        RaiseFileError(E.Message(), Path);
    }
}

void WritePng(const std::filesystem::path& Path, const py::handle& Value, const py::handle& RuleValue, std::int64_t Generation,
              std::optional<std::uint64_t> Seed, int Scale)
{
    // Rule, grid, states and numbers are all checked before WriteSafely is called, so a bad
    // argument is reported before any output is begun.
    const family::Rule R = RuleOf(RuleValue);
    family::Grid G = GridFrom(Value);
    family::CheckStates(G, R.States);
    if (Generation < 0) throw py::value_error("generation must be 0 or more, not " + std::to_string(Generation));
    if (Scale < 1 || Scale > 64) throw py::value_error("scale must be 1 to 64, not " + std::to_string(Scale));
    const TRunRecord Record{R, Generation, Seed};
    WriteSafely("png", Path.string(), [&](TOutputFile& File) {
        TPngWriter(Scale, TPngCompression::Fast(), family::DefaultThreads()).Write(File, G, family::PaletteFor(R), Record);
    });
}

void WriteRle(const std::filesystem::path& Path, const py::handle& Value, const py::handle& RuleValue)
{
    const family::Rule R = RuleOf(RuleValue);
    family::Grid G = GridFrom(Value);
    family::CheckStates(G, R.States);
    // The whole text is built before the output is opened. The formats:: is needed: the plain name
    // would find this function itself.
    const std::string Text = formats::WriteRle(G, R);
    WriteSafely("rle", Path.string(), [&](TOutputFile& File) { File.Write(Text.data(), Text.size()); });
}

// Builds a rule from the keyword arguments of Rule(...). The names are matched exactly, case
// included, and the long and short forms are equal.
family::Rule MakeRule(int Range, std::int32_t Threshold, int States, const std::string& Neighbourhood, bool Exact, const std::string& Model)
{
    family::Rule R;
    R.Range = Range;
    R.Threshold = Threshold;
    R.States = States;
    if (Neighbourhood == "moore" || Neighbourhood == "NM") {
        R.Hood = family::Neighbourhood::Moore;
    } else if (Neighbourhood == "von neumann" || Neighbourhood == "NN") {
        R.Hood = family::Neighbourhood::VonNeumann;
    } else {
        // The cut to 40 characters keeps a long argument from flooding the message.
        throw py::value_error("neighbourhood '" + Neighbourhood.substr(0, 40) + "' is not 'moore' (NM) or 'von neumann' (NN)");
    }
    R.Count = Exact ? family::Counting::Exact : family::Counting::AtLeast;
    if (Model == "greenberg-hastings" || Model == "gh") {
        R.Kind = family::Model::GreenbergHastings;
    } else if (Model != "cyclic") {
        // No assignment is made for 'cyclic': it relies on the Kind a new family::Rule starts
        // with.
        throw py::value_error("model '" + Model.substr(0, 40) + "' is not 'cyclic' or 'greenberg-hastings' (gh)");
    }
    // The numbers were stored unchecked above; the finished rule is checked as a whole here.
    family::CheckRule(R);
    return R;
}

} // namespace

PYBIND11_MODULE(_zorvella, M)
{
    M.doc() = "The family of cyclic cellular automata: rules, seeding and runs on NumPy grids.";

    // OSError prints "[Errno None] None: path" once its filename is set; this one prints the
    // message, which names the file.
    py::dict Members;
    // is_method makes pybind11 wrap the function so that it binds like a method; as a bare
    // built-in function in the class's dictionary it would be called without Self.
    Members["__str__"] =
        py::cpp_function([](const py::object& Self) { return py::str(Self.attr("args")[py::int_(0)]); }, py::is_method(py::none()));
    // Python shows and pickles the class under this module name rather than the extension's own.
    Members["__module__"] = "zorvella";
    Members["__doc__"] = "A file that cannot be read or written; filename holds its path.";
    // The three-argument call of type(name, bases, members) does what a class statement does in
    // Python.
    py::object FileError =
        py::module_::import("builtins").attr("type")("FileError", py::make_tuple(py::module_::import("builtins").attr("OSError")), Members);
    M.attr("FileError") = FileError;
    // release() gives up the reference without dropping it, so the pointer stays valid even if the
    // module's attribute is deleted.
    FileErrorType = FileError.release().ptr();

    // Equality compares the rules and the hash goes through FormatRule, so equal rules must format
    // alike or a dict would miss them. repr and pickling use the same text, which RuleFromText
    // must therefore be able to read back. is_operator makes a comparison with another type return
    // NotImplemented, so Rule == 3 is False rather than a TypeError.
    py::class_<family::Rule>(M, "Rule", "A rule of the cyclic family: range, threshold, states, neighbourhood, counting, model.")
        .def(py::init([](const std::string& Text) { return RuleOf(py::str(Text)); }), py::arg("text"),
             "A rule from its notation ('3/5/8/NM', '1/1/5/NM/exact', '3/4/8/NM/gh') or a name ('Cyclic Spirals').")
        .def(py::init(&MakeRule), py::kw_only(), py::arg("range"), py::arg("threshold"), py::arg("states"),
             py::arg("neighbourhood") = "moore", py::arg("exact") = false, py::arg("model") = "cyclic")
        .def_property_readonly("range", [](const family::Rule& R) { return R.Range; })
        .def_property_readonly("threshold", [](const family::Rule& R) { return R.Threshold; })
        .def_property_readonly("states", [](const family::Rule& R) { return R.States; })
        .def_property_readonly("neighbourhood",
                               [](const family::Rule& R) { return R.Hood == family::Neighbourhood::Moore ? "moore" : "von neumann"; })
        .def_property_readonly("exact", [](const family::Rule& R) { return R.Count == family::Counting::Exact; })
        .def_property_readonly(
            "model", [](const family::Rule& R) { return R.Kind == family::Model::GreenbergHastings ? "greenberg-hastings" : "cyclic"; },
            "'cyclic', or 'greenberg-hastings': every state but 0 advances whatever its neighbours.")
        .def_property_readonly("neighbours", &family::NeighbourCount, "How many cells the neighbourhood holds.")
        .def("__str__", &family::FormatRule)
        .def("__repr__", [](const family::Rule& R) { return "zorvella.Rule('" + family::FormatRule(R) + "')"; })
        .def(
            "__eq__", [](const family::Rule& A, const family::Rule& B) { return A == B; }, py::is_operator())
        .def("__hash__", [](const family::Rule& R) { return py::hash(py::str(family::FormatRule(R))); })
        .def(py::pickle([](const family::Rule& R) { return family::FormatRule(R); },
                        [](const std::string& Text) { return RuleOf(py::str(Text)); }));

    // The dict is built anew on each call, so a caller may change it without affecting others. Its
    // order is that of the table, since a dict keeps the order of insertion.
    M.def(
        "named_rules",
        [] {
            py::dict Out;
            for (const family::NamedRule& N : family::NamedRules()) Out[py::str(std::string(N.Name))] = N.Definition;
            return Out;
        },
        "Every named rule, name to Rule, in alphabetical order.");

    // The arguments are width first but the array is rows first: seed(640, 480, ...) returns shape
    // (480, 640).
    M.def(
        "seed",
        [](int Width, int Height, const py::handle& RuleValue, std::uint64_t Seed) {
            const family::Rule R = RuleOf(RuleValue);
            family::Grid G(Width, Height);
            family::SeedNoise(G, R.States, Seed);
            return ArrayOwning(std::move(G));
        },
        py::arg("width"), py::arg("height"), py::arg("rule"), py::arg("seed"),
        "Random states 0 .. states - 1, the same cells as zorvella-render --seed; shape (height, width).");

    M.def(
        "census",
        [](const py::handle& Value, const py::handle& RuleValue) {
            const family::Rule R = RuleOf(RuleValue);
            family::Grid G = GridFrom(Value);
            family::CheckStates(G, R.States);
            py::array_t<std::uint64_t> Out(static_cast<py::ssize_t>(R.States));
            const family::Census C = family::CountCensus(G, nullptr, R.States);
            // Out has R.States entries while the copy is as long as C.States, so the two must be
            // equal. The Changed count is left out, there being no earlier grid.
            std::memcpy(Out.mutable_data(), C.States.data(), C.States.size() * sizeof(std::uint64_t));
            return Out;
        },
        py::arg("grid"), py::arg("rule"), "How many cells hold each state.");

    M.def(
        "palette",
        [](const py::handle& RuleValue) {
            const family::Rule R = RuleOf(RuleValue);
            const std::vector<family::Rgb> Colours = family::PaletteFor(R);
            // Row S holds the colour of state S, which is what lets a grid of states index the
            // array directly.
            py::array_t<std::uint8_t> Out(std::vector<py::ssize_t>{static_cast<py::ssize_t>(Colours.size()), 3});
            auto Cells = Out.mutable_unchecked<2>();
            for (std::size_t S = 0; S < Colours.size(); ++S) {
                const auto Row = static_cast<py::ssize_t>(S);
                Cells(Row, 0) = Colours[S].Red;
                Cells(Row, 1) = Colours[S].Green;
                Cells(Row, 2) = Colours[S].Blue;
            }
            return Out;
        },
        py::arg("rule"),
        "The companion's colour of each state: an array of states x 3 (red, green, blue); palette(rule)[grid] paints a grid.");

    M.def("_read", &ReadStart, py::arg("path"), py::arg("rule") = py::none());
    M.def("write_png", &WritePng, py::arg("path"), py::arg("grid"), py::arg("rule"), py::kw_only(), py::arg("generation") = 0,
          py::arg("seed") = py::none(), py::arg("scale") = 1,
          "Writes grid as the companion's indexed PNG, recording rule, generation and seed, so that the "
          "companion and read() continue the run from it. Written beside path and put in place when whole.");
    M.def("write_rle", &WriteRle, py::arg("path"), py::arg("grid"), py::arg("rule"),
          "Writes grid as a multi-state RLE pattern under rule, the companion's way.");

    // Engines are built in place behind a unique_ptr because PyEngine cannot be moved. The rule
    // property refers to the rule inside the engine, and pybind11's default policy for properties
    // keeps the Engine alive while that object is in use.
    py::class_<PyEngine>(M, "Engine", "Runs a rule on grids; the result is the same on any thread count.")
        .def(py::init([](const py::handle& RuleValue, int Threads) { return std::make_unique<PyEngine>(RuleOf(RuleValue), Threads); }),
             py::arg("rule"), py::arg("threads") = 0)
        .def_property_readonly("rule", &PyEngine::GetRule)
        .def_property_readonly("threads", &PyEngine::Threads)
        .def("step", &PyEngine::Step, py::arg("grid"), "The next generation of grid, as a new array.")
        .def("run", &PyEngine::Run, py::arg("grid"), py::arg("generations"), py::arg("census") = false, py::arg("every") = 0,
             "Runs generations generations from grid and returns the last grid; with census or every, the tuple "
             "(grid, census, samples): census an array of (generations + 1) x (states + 1), row g the cells in each "
             "state at generation g and the cells changed from g - 1; samples the grids at every multiple of every.");
}
