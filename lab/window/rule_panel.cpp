// SPDX-License-Identifier: MIT
#include "lab/window/rule_panel.h"

#include "family/named_rules.h"
#include "lab/window/rule_descriptions.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lab {

namespace {

// The largest neighbourhood, a 21 x 21 square, has 440 neighbours; a threshold above that
// freezes every rule.
constexpr int MaxThreshold = 441;

} // namespace

// Builds the form and ties its three ways of entering a rule (name, parameters, text) together:
// each handler makes a Rule, passes it to ShowRule so that the other two follow, then emits
// RuleChosen. The connections come last, since filling a combo box or setting a range can already
// emit change signals. No rule is shown until ShowRule is first called.
RulePanel::RulePanel(QWidget* Parent) : QWidget(Parent)
{
    Names_ = new QComboBox(this);
    Names_->addItem(tr("(custom)"));
    for (const family::NamedRule& Named : family::NamedRules()) {
        // The size is passed along, so the name's characters need not end in a null.
        const QString Name = QString::fromUtf8(Named.Name.data(), static_cast<qsizetype>(Named.Name.size()));
        Names_->addItem(Name);
        Names_->setItemData(Names_->count() - 1, DescriptionOf(Named.Name), Qt::ToolTipRole);
    }
    Names_->setAccessibleName(tr("Named rule"));
    Description_ = new QLabel(this);
    Description_->setWordWrap(true);
    // Room for the longest description in either language, so that the form does not jump.
    Description_->setMinimumHeight(3 * Description_->fontMetrics().lineSpacing() + 4);
    Description_->setAccessibleName(tr("Rule description"));

    Range_ = new QSpinBox(this);
    Range_->setRange(family::MinRange, family::MaxRange);
    Range_->setAccessibleName(tr("Range"));
    Threshold_ = new QSpinBox(this);
    Threshold_->setRange(0, MaxThreshold);
    Threshold_->setAccessibleName(tr("Threshold"));
    States_ = new QSpinBox(this);
    States_->setRange(family::MinStates, family::MaxStates);
    States_->setAccessibleName(tr("States"));
    Hood_ = new QComboBox(this);
    // The order matters here and in the next two boxes: ShowRule and ShownRule translate between
    // index 0 or 1 and the enum values.
    Hood_->addItems({tr("Moore (square)"), tr("von Neumann (diamond)")});
    Hood_->setAccessibleName(tr("Neighbourhood"));
    Count_ = new QComboBox(this);
    Count_->addItems({tr("at least the threshold"), tr("exactly the threshold")});
    Count_->setAccessibleName(tr("Counting"));
    // In the order of family::Model.
    Kind_ = new QComboBox(this);
    Kind_->addItems({tr("Cyclic"), tr("Greenberg-Hastings")});
    Kind_->setAccessibleName(tr("Model"));
    Kind_->setItemData(0, tr("A cell advances when enough neighbours hold its successor state"), Qt::ToolTipRole);
    Kind_->setItemData(
        1, tr("A cell at rest (state 0) advances when enough neighbours hold state 1; every other state advances each generation"),
        Qt::ToolTipRole);
    Text_ = new QLineEdit(this);
    Text_->setAccessibleName(tr("Rule as text"));
    Text_->setToolTip(tr("R/T/C/NM or R/T/C/NN, optionally /exact and /gh (Greenberg-Hastings), or a rule's name; Enter applies it"));
    Message_ = new QLabel(this);
    Message_->setWordWrap(true);
    Message_->setStyleSheet(QStringLiteral("color: #b00020"));
    Message_->setAccessibleName(tr("Rule text message"));

    auto* Form = new QFormLayout;
    Form->addRow(tr("&Named:"), Names_);
    Form->addRow(Description_);
    Form->addRow(tr("&Range:"), Range_);
    Form->addRow(tr("&Threshold:"), Threshold_);
    Form->addRow(tr("&States:"), States_);
    Form->addRow(tr("N&eighbourhood:"), Hood_);
    Form->addRow(tr("&Counting:"), Count_);
    Form->addRow(tr("&Model:"), Kind_);
    Form->addRow(tr("Rule te&xt:"), Text_);
    Form->addRow(Message_);
    auto* Layout = new QVBoxLayout(this);
    Layout->addLayout(Form);
    Layout->addStretch();

    // Unlike currentIndexChanged, activated fires only when the user picks an item, so
    // ShowDescription can set the index without coming back through NameChosen.
    connect(Names_, &QComboBox::activated, this, &RulePanel::NameChosen);
    // These signals, and those of the combo boxes below, also fire when code changes the value,
    // which is why ParametersChanged checks Showing_.
    for (QSpinBox* Box : {Range_, Threshold_, States_}) connect(Box, &QSpinBox::valueChanged, this, &RulePanel::ParametersChanged);
    for (QComboBox* Box : {Hood_, Count_, Kind_}) connect(Box, &QComboBox::currentIndexChanged, this, &RulePanel::ParametersChanged);
    // textEdited stays silent on setText, so ShowRule can rewrite the line without having it
    // checked.
    connect(Text_, &QLineEdit::textEdited, this, &RulePanel::TextEdited);
    connect(Text_, &QLineEdit::returnPressed, this, &RulePanel::TextEntered);
}

void RulePanel::ShowRule(const family::Rule& R)
{
    // Without this flag the first setValue would call ParametersChanged while the other boxes
    // still held the old rule, and a mixture of both would be announced.
    Showing_ = true;
    Range_->setValue(R.Range);
    // A threshold of 500 shows as 441 in the box, while the text below is formatted from R itself.
    Threshold_->setValue(std::min(R.Threshold, MaxThreshold));
    States_->setValue(R.States);
    Hood_->setCurrentIndex(R.Hood == family::Neighbourhood::Moore ? 0 : 1);
    Count_->setCurrentIndex(R.Count == family::Counting::AtLeast ? 0 : 1);
    Kind_->setCurrentIndex(R.Kind == family::Model::Cyclic ? 0 : 1);
    Text_->setText(QString::fromStdString(family::FormatRule(R)));
    Message_->clear();
    ShowDescription(R);
    Showing_ = false;
}

// The inverse of ShowRule for the boxes; the text line is not read. The values are given by
// position, so their order has to follow the fields of family::Rule.
family::Rule RulePanel::ShownRule() const
{
    return {Range_->value(),
            Threshold_->value(),
            States_->value(),
            Hood_->currentIndex() == 0 ? family::Neighbourhood::Moore : family::Neighbourhood::VonNeumann,
            Count_->currentIndex() == 0 ? family::Counting::AtLeast : family::Counting::Exact,
            Kind_->currentIndex() == 0 ? family::Model::Cyclic : family::Model::GreenbergHastings};
}

// Finds the name by comparing definitions, so parameters set by hand that happen to equal a named
// rule select its name too. The first match wins; without one the index stays 0, "(custom)", and
// the description is empty.
void RulePanel::ShowDescription(const family::Rule& R)
{
    int Index = 0;
    QString About;
    const auto Named = family::NamedRules();
    for (std::size_t I = 0; I < Named.size(); ++I) {
        if (Named[I].Definition == R) {
            // A match at I = 2 selects index 3, past the "(custom)" entry.
            Index = static_cast<int>(I) + 1;
            About = DescriptionOf(Named[I].Name);
            break;
        }
    }
    Names_->setCurrentIndex(Index);
    Description_->setText(About);
}

void RulePanel::ParametersChanged()
{
    if (Showing_) return;
    const family::Rule R = ShownRule();
    // The boxes already hold R; this brings the text, the name and the description in line and
    // clears an old message.
    ShowRule(R);
    emit RuleChosen(R);
}

void RulePanel::NameChosen(int Index)
{
    // "(custom)" has no definition to apply, so picking it leaves the parameters alone and
    // announces nothing.
    if (Index <= 0) return;
    // Index 3 takes element 2, undoing the shift made when the list was filled.
    const family::Rule R = family::NamedRules()[static_cast<std::size_t>(Index - 1)].Definition;
    ShowRule(R);
    emit RuleChosen(R);
}

void RulePanel::TextEdited(const QString& Text)
{
    try {
        // The parsed rule is dropped: only whether parsing throws matters, and a half-typed rule
        // never reaches the boxes or RuleChosen.
        family::RuleFromText(Text.toStdString());
        Message_->clear();
    } catch (const family::FamilyError& Error) {
        Message_->setText(tr("Not a rule: %1").arg(QString::fromStdString(Error.what())));
    }
}

void RulePanel::TextEntered()
{
    try {
        const family::Rule R = family::RuleFromText(Text_->text().toStdString());
        // Checked before ShowRule, so a rejected rule leaves the boxes and the typed text as they
        // were and only sets the message.
        family::CheckRule(R);
        // Replaces what was typed, a rule's name for instance, with FormatRule's spelling of the
        // rule.
        ShowRule(R);
        emit RuleChosen(R);
    } catch (const family::FamilyError& Error) {
        Message_->setText(tr("Not a rule: %1").arg(QString::fromStdString(Error.what())));
    }
}

} // namespace lab
