// Panels kept on screen, with real toolkit windows on the test display: the size they take,
// and a panel that goes while its fit still waits for the idle turn.
#include <gtest/gtest.h>

#include <optional>

#include "window_fit.h"

namespace tarvo::gtk {
namespace {

constexpr Rect kScreen{{0, 0}, {800, 600}};

class PanelFit : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
    }

    // Runs the loop until done() holds or a few seconds have gone; false on the timeout.
    template <typename Done>
    static bool runUntil(Done done) {
        bool late = false;
        const guint guard = g_timeout_add_seconds(
            10,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &late);
        while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
        if (!late) g_source_remove(guard);
        return !late;
    }

    static void drain() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
    }

    // A panel that counts the configure events it is sent, after the fit's own handler.
    static GtkWidget* panel(int width, int height, int* configured) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        keepOnScreen(GTK_WINDOW(window), kScreen);
        g_signal_connect(window, "configure-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                             ++*static_cast<int*>(count);
                             return FALSE;
                         }),
                         configured);
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        return window;
    }
};

TEST_F(PanelFit, APanelLargerThanTheScreenTakesTheScreensSizeLessItsFrame) {
    int configured = 0;
    GtkWidget* window = panel(2000, 1500, &configured);
    gtk_widget_show(window);
    ASSERT_TRUE(runUntil([&] { return configured > 0; }));
    int width = 0, height = 0;
    ASSERT_TRUE(runUntil([&] {
        gtk_window_get_size(GTK_WINDOW(window), &width, &height);
        return width <= 800 && height <= 600;
    })) << width
        << "x" << height;
    EXPECT_GT(width, 400);
    EXPECT_GT(height, 300);
    gtk_widget_destroy(window);
    drain();
}

// A panel closed at once (Escape) still has the fit of its first configure event (the size
// fitted to the screen) queued: that idle turn must find the panel's own fit, not handler
// data freed with the panel.
TEST_F(PanelFit, APanelDestroyedWithItsFitQueuedIsLeftAlone) {
    for (int round = 0; round < 3; ++round) {
        int configured = 0;
        GtkWidget* window = panel(2000, 1500, &configured);
        gtk_widget_show(window);
        ASSERT_TRUE(runUntil([&] { return configured > 0; }));
        gtk_widget_destroy(window);
        drain();  // the queued fit runs here, after the destroy
    }
}

}  // namespace
}  // namespace tarvo::gtk
