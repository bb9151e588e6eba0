"""python -m can.logger in a process of its own, as run from the command line: started, waited for
until its bus is up (from then on it logs), and ended with Ctrl-C."""
import contextlib
import signal
import subprocess


@contextlib.contextmanager
def running_logger(command, environment):
    """Yields a function that ends the logger and returns everything it printed."""
    logger = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=environment)
    try:
        started = []
        for line in logger.stdout:
            started.append(line)
            if "Connected to BrenloBus" in line:
                break
        assert logger.poll() is None, "".join(started) + logger.communicate()[0]

        def stop():
            assert logger.poll() is None, logger.communicate()[0]
            logger.send_signal(signal.SIGINT)
            return "".join(started) + logger.communicate(timeout=10)[0]
        yield stop
    finally:
        if logger.poll() is None:
            logger.kill()
            logger.communicate()
