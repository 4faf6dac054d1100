#pragma once

#include <functional>

typedef struct _GstElement GstElement;

// Long-lived threads that take the pipelines' slow state changes off the GUI thread: a
// pipeline put down is set to NULL and unreffed there (which joins its streaming threads),
// and a reused one is restarted there. Jobs given to one lane run in the order given; the
// lanes run side by side, so that many windows change clips at once.
class PipelineReaper
{
public:
    using Job = std::function<void()>;

    // A lane for a new pipeline, in turn.
    static int lane();
    static void run(int lane, Job job);
    // Takes the reference to pipeline; nothing of it is signalled afterwards.
    static void retire(int lane, GstElement *pipeline);
    // Returns once every job given so far has run.
    static void drain();
};
