// SPDX-License-Identifier: MIT
#pragma once
// The rule dock: the named rules with a line about each, the parameters (the model among them),
// and the rule as text, checked as it is typed with the engine's own message.

#include "family/rule.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace lab {

class RulePanel : public QWidget {
    Q_OBJECT
public:
    explicit RulePanel(QWidget* Parent = nullptr);

    // Shows R without announcing it.
    void ShowRule(const family::Rule& R);
    family::Rule ShownRule() const;

    QComboBox* Names() const { return Names_; }
    QLineEdit* Text() const { return Text_; }
    QLabel* TextMessage() const { return Message_; }
    QSpinBox* Range() const { return Range_; }
    QSpinBox* Threshold() const { return Threshold_; }
    QSpinBox* States() const { return States_; }
    QComboBox* Hood() const { return Hood_; }
    QComboBox* Count() const { return Count_; }
    QComboBox* Kind() const { return Kind_; }

signals:
    void RuleChosen(const family::Rule& R);

private:
    void ParametersChanged();
    void NameChosen(int Index);
    void TextEdited(const QString& Text);
    void TextEntered();
    void ShowDescription(const family::Rule& R);

    QComboBox* Names_;
    QLabel* Description_;
    QSpinBox* Range_;
    QSpinBox* Threshold_;
    QSpinBox* States_;
    QComboBox* Hood_;
    QComboBox* Count_;
    QComboBox* Kind_; // the model: cyclic, Greenberg-Hastings
    QLineEdit* Text_;
    QLabel* Message_;
    bool Showing_ = false;
};

} // namespace lab
