#pragma once

// Helpers of the tests that drive plot views of the real program.

#include <optional>

#include "app/orvane_view.h"
#include "expression/equation.h"
#include "settings/plot_parameters.h"

// Answers the parameters step of every Draw Plot while it lives: OK with answer (the
// equation compiled as the dialog compiles it), or Cancel when answer is empty. Counts
// the questions.
class ParametersAnswer {
 public:
  ParametersAnswer() {
    previous_ = COrvaneView::SetParametersStep([this](PlotParameters& out, CEquation& equation) {
      ++asked;
      if (!answer) return false;
      out = *answer;
      return equation.LoadProgram(out.PlotEquation.c_str(), out.C1.c_str(), out.C2.c_str(),
                                  out.C3.c_str(), out.C4.c_str(), out.C5.c_str(), out.C6.c_str(),
                                  out.C7.c_str(), out.C8.c_str()) == 0;
    });
  }
  ~ParametersAnswer() { COrvaneView::SetParametersStep(previous_); }
  ParametersAnswer(const ParametersAnswer&) = delete;
  ParametersAnswer& operator=(const ParametersAnswer&) = delete;

  std::optional<PlotParameters> answer;
  int asked = 0;

 private:
  COrvaneView::ParametersStep previous_;
};
