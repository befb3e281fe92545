#pragma once
// The headless runner: command line, steps, session.
#include "programs/cli/CommandLine.h"
#include "programs/cli/ControlList.h"
#include "programs/cli/HelpText.h"
#include "programs/cli/Session.h"
#include "programs/cli/StepParser.h"
#include "programs/cli/StepRunner.h"
